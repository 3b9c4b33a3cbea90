#pragma once
// The user's named folders (videos, downloads, ...) as the XDG user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs) records them.
#include <filesystem>
#include <optional>
#include <string>

namespace vorlane::config {

// The folder of one entry, by its name in the file ("VIDEOS" reads XDG_VIDEOS_DIR).
// Follows the file's format: values are "$HOME/..." or absolute paths (others are
// skipped), the last entry of a name wins, and an entry set to the home folder
// disables the folder. A relative XDG_CONFIG_HOME is ignored for $HOME/.config.
// Answers nullopt when the file names no such folder (or cannot be read), and an
// empty path when the folder is disabled. An empty home reads the file only from
// an absolute XDG_CONFIG_HOME and skips "$HOME/..." values.
std::optional<std::filesystem::path> read_user_dir(const std::string& name, const std::filesystem::path& home);

}  // namespace vorlane::config
