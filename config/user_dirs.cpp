/*
 * Looks up one named folder by scanning the user-dirs file line by line. The file's place is
 * worked out first; then each matching line is unquoted, its $HOME expanded and its trailing
 * slashes removed. A line that cannot be used is skipped and leaves an earlier result standing.
 */
#include "config/user_dirs.h"

#include <cstdlib>
#include <fstream>

namespace vorlane::config {
namespace fs = std::filesystem;

namespace {

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The file itself, or an empty path when there is nowhere to look.
fs::path user_dirs_file(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return fs::path(config) / "user-dirs.dirs";
    if (home.empty()) return {};
    return fs::path(home) / ".config" / "user-dirs.dirs";
}

// The value of one line (XDG_VIDEOS_DIR="$HOME/Videos"), quoted or not; nullopt
// for a quote that is never closed.
std::optional<std::string> unquoted(const std::string& value) {
    if (value.empty() || value.front() != '"') return value;
    // The last quote on the line closes the value, so text after it is dropped; position 0 means
    // the opening quote is the only one.
    const auto close = value.rfind('"');
    if (close == 0) return std::nullopt;
    return value.substr(1, close - 1);
}

}  // namespace

std::optional<fs::path> read_user_dir(const std::string& name, const fs::path& home_folder) {
    const std::string home = without_trailing_slashes(home_folder.string());
    const fs::path file = user_dirs_file(home);
    if (file.empty()) return std::nullopt;
    std::ifstream in(file);
    const std::string key = "XDG_" + name + "_DIR=";
    std::optional<fs::path> found;
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        auto read = unquoted(line.substr(start + key.size()));
        if (!read) continue;
        std::string value = std::move(*read);
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            if (home.empty()) continue;
            // A home of "/" adds nothing, so "$HOME/Videos" becomes "/Videos" and not "//Videos";
            // a bare "$HOME" is then left empty and becomes "/" below.
            value = (home == "/" ? std::string() : home) + value.substr(5);
            if (value.empty()) value = "/";
        } else if (value.empty() || value.front() != '/') {
            continue;
        }
        value = without_trailing_slashes(value);
        // Both sides have lost their trailing slashes, so "$HOME/" also equals the home folder and
        // disables the entry.
        found = value == home ? fs::path() : fs::path(value);
    }
    return found;
}

}  // namespace vorlane::config
