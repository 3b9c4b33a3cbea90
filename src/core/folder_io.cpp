#include "core/folder_io.h"

#include "core/os_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace vorlane {
namespace fs = std::filesystem;

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UniqueFd open_folder(const fs::path& folder) {
    return UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

Result<fs::path> real_path(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length < 0) return Failure{os_error_text(errno)};
    if (static_cast<std::size_t>(length) >= sizeof buffer) return Failure{os_error_text(ENAMETOOLONG)};
    return fs::path(std::string(buffer, static_cast<std::size_t>(length)));
}

std::string random_name(std::size_t length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += alphabet[pick(generator)];
    return name;
}

namespace {

Failure failure(int code) { return Failure{os_error_text(code)}; }

// A folder entry opened for reading its entries, never through a link at its name.
UniqueFd open_listing(int folder, const std::string& name) {
    int fd;
    do {
        fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

// The names in an open folder (without "." and ".."), read to the end first so
// that removing entries cannot disturb the reading.
Result<std::vector<std::string>> names_in(const UniqueFd& folder) {
    const int copy = ::dup(folder.get());
    if (copy < 0) return failure(errno);
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int code = errno;
        ::close(copy);
        return failure(code);
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int code = errno;
    ::closedir(listing);
    if (code != 0) return failure(code);
    return names;
}

// 0, or the error that stopped the write.
int write_all(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        // A write that takes nothing would never end.
        if (count == 0) return EIO;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Removes what the folder `name` in `folder` holds, never through a link.
Result<void> remove_contents(int folder, const std::string& name) {
    const UniqueFd inner = open_listing(folder, name);
    if (!inner.valid()) return failure(errno);
    auto names = names_in(inner);
    if (!names.ok()) return Failure{names.error()};
    for (const std::string& entry : names.value()) {
        if (auto removed = remove_at(inner.get(), entry, true); !removed.ok()) return removed;
    }
    return {};
}

}  // namespace

Result<void> remove_at(int folder, const std::string& name, bool recursive) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && recursive) return {};
        return failure(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(folder, name.c_str(), 0) != 0) return failure(errno);
        return {};
    }
    if (recursive) {
        if (auto emptied = remove_contents(folder, name); !emptied.ok()) return emptied;
    }
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return failure(errno);
    return {};
}

Result<std::string> read_file_at(int folder, const std::string& name) {
    int opened;
    do {
        opened = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    const UniqueFd fd(opened);
    if (!fd.valid()) return failure(errno);
    std::string out;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failure(errno);
        if (count == 0) break;
        out.append(buffer, static_cast<std::size_t>(count));
    }
    return out;
}

Result<void> write_file_atomically_at(int folder, const std::string& name, const std::string& bytes) {
    // Beside the target, under a name of fixed length: a prefix of the target's
    // name would leave no room for a name near the limit.
    std::string temporary;
    int opened = -1;
    for (int attempt = 0; attempt < 100 && opened < 0; ++attempt) {
        temporary = ".vorlane-" + random_name(10);
        // Created with the usual mode of a new file under the process's umask.
        opened = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (opened < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (opened < 0) return failure(errno);
    UniqueFd fd(opened);
    auto fail = [&](int code) {
        fd = UniqueFd();  // closed before its name goes
        ::unlinkat(folder, temporary.c_str(), 0);
        return failure(code);
    };
    // A file that exists keeps its mode, given before any byte is written.
    struct stat existing {};
    if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
        return fail(errno);
    }
    if (const int code = write_all(fd.get(), bytes)) return fail(code);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (::close(fd.release()) != 0) return fail(errno);
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int code = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        return failure(code);
    }
    // Make the rename itself durable (a folder opened only for acting in cannot be synced).
    const UniqueFd synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.valid()) ::fsync(synced.get());
    return {};
}

Result<void> make_folders_at(int folder, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    UniqueFd held;  // the folder made or found last, once below `folder`
    int current = folder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        const bool last = i + 1 == names.size();
        if (::mkdirat(current, name, 0777) != 0) {
            if (errno != EEXIST) return failure(errno);
            if (last) {
                struct stat info {};
                if (::fstatat(current, name, &info, 0) != 0 || !S_ISDIR(info.st_mode)) return failure(EEXIST);
                return {};
            }
        }
        if (last) return {};
        // Into the folder just made or found, never through a link put at its name.
        UniqueFd next(::openat(current, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return failure(errno);
        held = std::move(next);
        current = held.get();
    }
    return {};
}

Result<std::vector<FolderEntry>> list_folder_at(int folder, const std::string& name) {
    const UniqueFd inner = open_listing(folder, name);
    if (!inner.valid()) return failure(errno);
    auto names = names_in(inner);
    if (!names.ok()) return Failure{names.error()};
    std::vector<FolderEntry> entries;
    entries.reserve(names.value().size());
    for (std::string& entry_name : names.value()) {
        FolderEntry entry;
        struct stat info {};
        if (::fstatat(inner.get(), entry_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.is_symlink = S_ISLNK(info.st_mode);
        }
        if (::fstatat(inner.get(), entry_name.c_str(), &info, 0) == 0) {
            entry.is_directory = S_ISDIR(info.st_mode);
            entry.is_file = S_ISREG(info.st_mode);
        }
        entry.name = std::move(entry_name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace vorlane
