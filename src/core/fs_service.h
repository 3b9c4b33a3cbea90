#pragma once
// The host's file-system service: the page reads and writes files by path, only
// inside the granted folders (home, temporary, and the standard user folders).
#include "config/file_scope.h"
#include "core/host_services.h"

#include <filesystem>
#include <string>

namespace vorlane {

// Commands: read_text_file, read_file (answer the bytes as a JSON array of
// numbers), write_text_file, write_file (a raw body with the path in the `path`
// header, URI-component encoded, or JSON {path, data}), exists, mkdir, remove,
// rename, copy_file, read_dir. Every path is checked against the scope first,
// and each command then opens the folder it acts in, checks that folder by where
// it really is, and acts only through it (see core/folder_io.h); file work runs on
// the runtime's blocking pool.
HostService make_fs_service(config::BaseFolders folders);

// Replaces the file's contents so that an interrupted write never leaves it
// half-written, in the folder the target's path leads to when called (see
// write_file_atomically_at). On failure: the system's error text.
Result<void> write_file_atomically(const std::filesystem::path& target, const std::string& bytes);

}  // namespace vorlane
