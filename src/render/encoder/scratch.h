#pragma once
// The export's scratch files: a fresh directory in the system's temporary
// directory, and the files written into it.
#include "core/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlane::render::encoder {

// Owns a newly created directory and removes it (with its content) when destroyed,
// unless released.
class TempDir {
public:
    explicit TempDir(std::string path) : path_(std::move(path)) {}
    ~TempDir();
    TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)), owned_(other.owned_) { other.owned_ = false; }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir& operator=(TempDir&&) = delete;

    const std::string& path() const { return path_; }
    // Gives up ownership: the directory stays. Returns its path.
    std::string release();

private:
    std::string path_;
    bool owned_ = true;
};

// Creates ".tmp" + six random letters and digits in the system's temporary
// directory (mode 0700). On failure: the cause, then " at path " and the quoted path.
Result<TempDir> create_temp_dir();

// Writes `bytes` to `path` as a whole: the file appears under its name only
// once complete (written beside it and renamed), replacing what was there; a
// failed write leaves nothing behind. Never follows a symbolic link at `path`.
// On failure: the system's error text.
Result<void> write_frame(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Gives the file at `from` the second name `path` (in the same directory), the
// same way: whole or not at all. On failure: the system's error text.
Result<void> link_frame(const std::string& from, const std::string& path);

// Removes a directory with everything in it (links are removed, not followed).
Result<void> remove_dir_all(const std::string& path);

}  // namespace vorlane::render::encoder
