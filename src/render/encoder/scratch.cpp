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

Result<void> write_frame(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // A running encoding may be waiting for this very file: it reads it only once it is whole.
    FrameArrivals::Writing writing(FrameArrivals::instance(), path);
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Failure{os_error_text(errno)};
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return Failure{os_error_text(error)};
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && errno != EINTR) return Failure{os_error_text(errno)};
    return {};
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
