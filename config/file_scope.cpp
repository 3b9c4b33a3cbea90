#include "config/file_scope.h"

#include "config/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace vorlane::config {
namespace fs = std::filesystem;

namespace {

constexpr const char* kIdentifier = "com.vorlane.app";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path home_folder() {
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid())) home = entry->pw_dir;
    }
    return home.empty() ? fs::path("/") : fs::path(home);
}

// A folder of the user-dirs file; one the file leaves out or disables is the
// usual one in the home folder.
fs::path user_dir(const fs::path& home, const std::string& name, const char* fallback) {
    auto dir = read_user_dir(name, home);
    return dir && !dir->empty() ? *dir : home / fallback;
}

// Absolute, normalised, with symbolic links resolved as far as the path exists.
fs::path resolve(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) resolved = absolute.lexically_normal();
    // weakly_canonical keeps a trailing separator for folder paths; compare without it.
    if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
    return resolved;
}

// The entry a path names, as a command that acts on the entry itself (remove,
// rename, mkdir) takes it: its folder resolved, its last component kept, so a link
// stays the link. Trailing separators name the same entry; a last component "." or
// ".." names a folder reached through the path, which is resolved whole.
fs::path resolve_named(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    while (absolute.has_relative_path() && absolute.filename().empty()) absolute = absolute.parent_path();
    const fs::path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") return resolve(absolute);
    return resolve(absolute.parent_path()) / name;
}

// Whole-component containment strictly below the folder: /home/al holds /home/al/x
// but neither /home/alice nor /home/al itself. "$HOME/**" names what lies below the
// home folder; admitting the folder itself would let one recursive remove take it all.
bool below(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    for (; p != path.end(); ++p) {
        if (!p->empty()) return true;
    }
    return false;
}

}  // namespace

BaseFolders resolve_base_folders() {
    BaseFolders folders;
    folders.home = home_folder();
    const std::string data = env("XDG_DATA_HOME");
    folders.appdata = (data.empty() ? folders.home / ".local/share" : fs::path(data)) / kIdentifier;
    folders.document = user_dir(folders.home, "DOCUMENTS", "Documents");
    folders.download = user_dir(folders.home, "DOWNLOAD", "Downloads");
    folders.video = user_dir(folders.home, "VIDEOS", "Videos");
    const std::string tmp = env("TMPDIR");
    folders.temp = tmp.empty() ? fs::path("/tmp") : fs::path(tmp);
    return folders;
}

fs::path dialog_start_path(const std::string& proposed, const BaseFolders& folders) {
    const fs::path path(proposed);
    if (proposed.empty() || path.is_absolute()) return path;
    std::error_code error;
    const fs::path& base = fs::is_directory(folders.document, error) ? folders.document : folders.home;
    return base / path;
}

const std::vector<std::string>& file_scope_patterns() {
    static const std::vector<std::string> patterns = {"$APPDATA/**", "$DOCUMENT/**", "$DOWNLOAD/**",
                                                      "$VIDEO/**",   "$TEMP/**",     "$HOME/**"};
    return patterns;
}

namespace {

// The scope's base folders in the allow list's order, resolved; an entry's named
// form (its own folder resolved, its name kept) too, where a base folder is itself
// a link. The root folder is never a base.
struct Base {
    fs::path resolved;
    fs::path named;
};

std::vector<Base> scope_bases(const BaseFolders& folders) {
    std::vector<Base> bases;
    for (const fs::path* folder : {&folders.appdata, &folders.document, &folders.download, &folders.video,
                                   &folders.temp, &folders.home}) {
        if (folder->empty()) continue;
        Base base{resolve(*folder), resolve_named(*folder)};
        // A home folder of "/" would admit the whole disk: never treat the root as a scope.
        if (base.resolved == base.resolved.root_path()) continue;
        bases.push_back(std::move(base));
    }
    return bases;
}

Result<fs::path> admit(const std::string& requested, const fs::path& path, const BaseFolders& folders) {
    const Failure refusal{"forbidden path: " + requested};
    const std::vector<Base> bases = scope_bases(folders);
    // A base folder itself stays out even where another one holds it (Documents
    // lies below the home folder): removing it would take the user's folder whole.
    for (const Base& base : bases) {
        if (path == base.resolved || path == base.named) return refusal;
    }
    for (const Base& base : bases) {
        if (below(path, base.resolved)) return path;
    }
    return refusal;
}

bool unusable(const std::string& requested) { return requested.empty() || requested.find('\0') != std::string::npos; }

}  // namespace

Result<fs::path> check_file_scope(const std::string& requested, const BaseFolders& folders) {
    if (unusable(requested)) return Failure{"forbidden path: " + requested};
    return admit(requested, resolve(requested), folders);
}

Result<fs::path> check_file_scope_as_named(const std::string& requested, const BaseFolders& folders) {
    if (unusable(requested)) return Failure{"forbidden path: " + requested};
    return admit(requested, resolve_named(requested), folders);
}

Result<fs::path> check_file_scope_as_opened(const std::string& requested, const fs::path& actual,
                                            const BaseFolders& folders) {
    const Failure refusal{"forbidden path: " + requested};
    if (unusable(requested) || !actual.is_absolute()) return refusal;
    // Names as the command passes them on: "." or ".." would act elsewhere than they read.
    for (const fs::path& part : actual) {
        if (part == "." || part == "..") return refusal;
    }
    return admit(requested, actual, folders);
}

}  // namespace vorlane::config
