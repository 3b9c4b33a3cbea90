#pragma once
// File work relative to a folder opened once. A command that checked where it
// acts opens that folder, checks what it opened, and then acts only through the
// open folder and an entry's own name in it (never through a path again), so a
// link swapped in on the way after the check cannot carry the act elsewhere. The
// entry's name itself is never followed where it might be a link.
#include "core/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorlane {

// An open descriptor, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    // Gives the descriptor up, for closing it where the close's result matters.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens the folder a path leads to now (following links on the way), for acting
// in it. Invalid on failure, with errno telling why.
UniqueFd open_folder(const std::filesystem::path& folder);

// Where an open folder really is: the path the system names it by, whatever
// name led to it.
Result<std::filesystem::path> real_path(int fd);

// A random name of `length` letters and digits, for a file nobody else names.
std::string random_name(std::size_t length);

// The whole contents of the file `name` in `folder` (a link there is refused).
Result<std::string> read_file_at(int folder, const std::string& name);

// Replaces the file `name` in `folder` whole, so that an interrupted write never
// leaves it half-written: the bytes go to a temporary file in the same folder
// (a short hidden name, so every legal target name works), are flushed to disk and
// renamed over the name, which replaces a link there rather than following it. An
// existing file keeps its permissions. On failure no temporary file is left.
Result<void> write_file_atomically_at(int folder, const std::string& name, const std::string& bytes);

// Makes the folders `names` in `folder`, each inside the one before, as a
// recursive mkdir does: existing ones on the way are used, but a link on the way
// is refused; the last may already exist as a folder.
Result<void> make_folders_at(int folder, const std::vector<std::string>& names);

// Removes the entry `name` of `folder` as the entry it is (a link as a link); with
// `recursive` a folder with everything in it, never descending through a link, and
// a missing entry is no failure.
Result<void> remove_at(int folder, const std::string& name, bool recursive);

struct FolderEntry {
    std::string name;
    bool is_directory = false;  // these two as the entry leads (through a link)
    bool is_file = false;
    bool is_symlink = false;
};

// The entries of the folder `name` in `folder` (a link there is refused).
Result<std::vector<FolderEntry>> list_folder_at(int folder, const std::string& name);

}  // namespace vorlane
