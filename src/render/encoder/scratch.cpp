#include "render/encoder/scratch.h"

#include "render/encoder/child_process.h"
#include "render/encoder/frame_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace vorlane::render::encoder {

namespace fs = std::filesystem;

TempDir::~TempDir() {
    if (owned_) (void)remove_dir_all(path_);
}

std::string TempDir::release() {
    owned_ = false;
    return path_;
}

Result<TempDir> create_temp_dir() {
    // The system's temporary directory as the environment names it; a missing one
    // is reported by the creation itself.
    const char* tmpdir = std::getenv("TMPDIR");
    fs::path base = tmpdir && tmpdir[0] ? tmpdir : "/tmp";
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string attempted;
    // A name that exists already is drawn anew; give up only on other errors or
    // after very many collisions.
    for (int attempt = 0; attempt < 1 << 16; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i) name += alphabet[pick(generator)];
        attempted = (base / name).string();
        if (::mkdir(attempted.c_str(), 0700) == 0) return TempDir(attempted);
        if (errno != EEXIST) break;
    }
    return Failure{os_error_text(errno) + " at path \"" + attempted + "\""};
}

namespace {

// A hidden name beside `path` that nothing else uses: ".frame_0001.rgba.Xy12Ab".
std::string beside(const std::string& path) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    const auto slash = path.rfind('/');
    std::string name = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                       path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    for (int i = 0; i < 6; ++i) name += alphabet[pick(generator)];
    return name;
}

// Moves the finished file at `part` to `path` in one step, or removes it.
Result<void> put_in_place(const std::string& part, const std::string& path) {
    // A link at the name is refused as opening it without following would be:
    // whoever placed it meant something else by that name.
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        ::unlink(part.c_str());
        return Failure{os_error_text(ELOOP)};
    }
    if (::rename(part.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(part.c_str());
        return Failure{os_error_text(error)};
    }
    // Renaming a link onto another link of the same file leaves both names.
    ::unlink(part.c_str());
    FrameArrivals::instance().arrived();
    return {};
}

}  // namespace

Result<void> write_frame(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Written beside its place and moved there whole: a running encoding that waits
    // for this very file never reads a part of it, and a write that fails (a full
    // disk) leaves nothing under the name.
    std::string part;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        part = beside(path);
        do {
            fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Failure{os_error_text(errno)};
    auto fail = [&](int error) -> Result<void> {
        ::close(fd);
        ::unlink(part.c_str());
        return Failure{os_error_text(error)};
    };
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        // A write that takes nothing would never end.
        if (n == 0) return fail(EIO);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(part.c_str());
        return Failure{os_error_text(error)};
    }
    return put_in_place(part, path);
}

Result<void> link_frame(const std::string& from, const std::string& path) {
    // A still frame repeats the one before it: a second name for the same file costs no bytes.
    std::string part;
    int linked = -1;
    for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
        part = beside(path);
        linked = ::link(from.c_str(), part.c_str());
        if (linked != 0 && errno != EEXIST) break;
    }
    if (linked != 0) return Failure{os_error_text(errno)};
    return put_in_place(part, path);
}

Result<void> remove_dir_all(const std::string& path) {
    std::error_code ec;
    // The directory itself must exist and be one; remove_all alone treats a missing path as done.
    auto status = fs::symlink_status(path, ec);
    if (ec) return Failure{os_error_text(ec.value())};
    if (status.type() != fs::file_type::directory) return Failure{os_error_text(ENOTDIR)};
    fs::remove_all(path, ec);
    if (ec) return Failure{os_error_text(ec.value())};
    return {};
}

}  // namespace vorlane::render::encoder
