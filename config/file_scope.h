#pragma once
// The folders whose files the page may read and write through the host.
#include "core/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorlane::config {

// The base folders the scope patterns name, resolved for this user.
struct BaseFolders {
    std::filesystem::path appdata;   // $APPDATA: the data folder named after the application identifier
    std::filesystem::path document;  // $DOCUMENT
    std::filesystem::path download;  // $DOWNLOAD
    std::filesystem::path video;     // $VIDEO
    std::filesystem::path temp;      // $TEMP
    std::filesystem::path home;      // $HOME
};

// Resolves the folders from the environment and the XDG user-dirs file.
BaseFolders resolve_base_folders();

// Where a file dialog starts for the path the page proposes. A relative path
// (the save flow proposes a bare file name) is taken inside the Documents
// folder, or the home folder while there is no Documents folder, never in the
// process's working folder, which is wherever the program was started from.
// An absolute path and an empty one (no proposal) are answered as they are.
std::filesystem::path dialog_start_path(const std::string& proposed, const BaseFolders& folders);

// The allow list in order: "$APPDATA/**", "$DOCUMENT/**", "$DOWNLOAD/**", "$VIDEO/**",
// "$TEMP/**", "$HOME/**"; nothing is denied.
const std::vector<std::string>& file_scope_patterns();

// Checks a path the page sent. The path is made absolute and normalised, with ".."
// and symbolic links resolved (a not-yet-existing final component is allowed), and
// compared with the scope's folders by whole path components: only what lies below a
// folder is inside, never the folder itself, and the root folder is never a scope
// folder (a missing home folder falls back to "/"). Answers the resolved
// path, or fails with the refusal text "forbidden path: <path as sent>".
Result<std::filesystem::path> check_file_scope(const std::string& requested, const BaseFolders& folders);

// The same check for a path that a command acts on as an entry of its folder
// (remove, rename, mkdir): the folder is resolved as above but the last component
// is kept, so a link is judged, and then removed or renamed, where the link itself
// lies, never where it points. A last component "." or ".." is resolved whole. A
// base folder stays out also under the name it has where it is itself a link.
Result<std::filesystem::path> check_file_scope_as_named(const std::string& requested, const BaseFolders& folders);

// The same judgement of a path that is already what it is: an opened folder's
// real path (as the system names it) and the names below it that a command acts
// on. Nothing in it is resolved again, so a link swapped in meanwhile cannot
// change the answer; the refusal names the path as sent.
Result<std::filesystem::path> check_file_scope_as_opened(const std::string& requested,
                                                         const std::filesystem::path& actual,
                                                         const BaseFolders& folders);

}  // namespace vorlane::config
