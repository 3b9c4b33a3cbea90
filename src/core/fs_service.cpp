#include "core/fs_service.h"

#include "core/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

namespace vorlane {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Scope {
    config::BaseFolders folders;

    // The resolved path inside the scope; a refusal escapes as an Error, which
    // the call answers with its text.
    fs::path check(const std::string& requested) const { return config::check_file_scope(requested, folders).value(); }

    // For commands that act on the entry itself (remove, rename, mkdir): the path
    // as named, a link being the link, checked where it lies.
    fs::path check_named(const std::string& requested) const {
        return config::check_file_scope_as_named(requested, folders).value();
    }

    // For writes, which go through a link to the file it names like any program
    // opening the path: both the link's own place and its target must be inside.
    // Answers the target, which is replaced whole; the link stays.
    fs::path check_write(const std::string& requested) const {
        check_named(requested);
        return check(requested);
    }
};

std::string read_path(const Invocation& call, const char* key) {
    return args::read_string(call.args, call.short_name(), key);
}

// Options are optional records; a missing or null one reads as empty.
bool option_flag(const Invocation& call, const char* key) {
    const json& args = call.args;
    if (!args.is_object()) return false;
    auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return false;
    auto value = options->find(key);
    return value != options->end() && value->is_boolean() && value->get<bool>();
}

std::string read_all(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(os_error_text(errno));
    std::string out;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            throw Error(os_error_text(code));
        }
        if (count == 0) break;
        out.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return out;
}

json bytes_json(const std::string& bytes) {
    json array = json::array();
    auto& out = array.get_ref<json::array_t&>();
    out.reserve(bytes.size());
    for (unsigned char byte : bytes) out.emplace_back(byte);
    return array;
}

// The bytes to write: the raw body, or JSON `data` as a text or a byte list.
std::string write_data(const Invocation& call) {
    if (call.body) return *call.body;
    const json& data = args::read_value(call.args, call.short_name(), "data");
    if (data.is_string()) return data.get<std::string>();
    const auto bytes = args::read_bytes(call.args, call.short_name(), "data");
    return std::string(bytes.begin(), bytes.end());
}

std::string write_target(const Invocation& call) {
    if (!call.body) return read_path(call, "path");
    auto header = call.headers.find("path");
    if (header == call.headers.end()) {
        args::fail(call.short_name(), "path", "command " + call.short_name() + " missing required key path");
    }
    auto decoded = percent_decode(header->second);
    if (!decoded) args::fail(call.short_name(), "path", "the path header is not URI-component encoded");
    return *decoded;
}

std::string error_text(const std::error_code& error) { return os_error_text(error.value()); }

// Runs file work off the main thread and answers from there.
void blocking(ReplyChannel reply, std::function<CommandResult()> work) {
    Runtime::instance().spawn_blocking([reply, work = std::move(work)]() mutable { answer_with(reply, work); });
}

using Body = std::function<CommandResult(const Invocation&, const Scope&)>;

ServiceCommand command(std::shared_ptr<const Scope> scope, Body body) {
    return [scope, body = std::move(body)](const Invocation& call, ReplyChannel reply) {
        blocking(reply, [call, scope, body] { return body(call, *scope); });
    };
}

CommandResult write_command(const Invocation& call, const Scope& scope) {
    const std::string requested = write_target(call);
    const std::string data = write_data(call);
    const fs::path path = scope.check_write(requested);
    if (auto written = write_file_atomically(path, data); !written.ok()) return CommandResult::failure(written.error());
    return CommandResult::success();
}

}  // namespace

Result<void> write_file_atomically(const fs::path& target, const std::string& bytes) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Failure{os_error_text(errno)};
    const std::string temporary = pattern;
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failure{os_error_text(code)};
    };

    // mkstemp creates the file private; give it the target's mode, or the usual
    // mode of a new file under the process's umask.
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail(errno);

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Failure{os_error_text(code)};
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Failure{os_error_text(code)};
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

HostService make_fs_service(config::BaseFolders folders) {
    auto scope = std::make_shared<const Scope>(Scope{std::move(folders)});
    HostService service;
    service.name = "fs";

    auto read_bytes = [](const Invocation& call, const Scope& scope) {
        const fs::path path = scope.check(read_path(call, "path"));
        return CommandResult::success(bytes_json(read_all(path)));
    };
    service.commands["read_text_file"] = command(scope, read_bytes);
    service.commands["read_file"] = command(scope, read_bytes);
    service.commands["write_text_file"] = command(scope, write_command);
    service.commands["write_file"] = command(scope, write_command);

    service.commands["exists"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const fs::path path = scope.check(read_path(call, "path"));
        std::error_code error;
        const bool found = fs::exists(fs::symlink_status(path, error));
        return CommandResult::success(found);
    });

    service.commands["mkdir"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const fs::path path = scope.check_named(read_path(call, "path"));
        std::error_code error;
        if (option_flag(call, "recursive")) {
            fs::create_directories(path, error);
        } else if (!fs::create_directory(path, error) && !error) {
            error = std::make_error_code(std::errc::file_exists);
        }
        if (error) return CommandResult::failure(error_text(error));
        return CommandResult::success();
    });

    // A link is removed as a link: neither the check nor the removal follows it
    // (remove_all does not descend through links either).
    service.commands["remove"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const fs::path path = scope.check_named(read_path(call, "path"));
        std::error_code error;
        if (option_flag(call, "recursive")) {
            fs::remove_all(path, error);
        } else if (!fs::remove(path, error) && !error) {
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        }
        if (error) return CommandResult::failure(error_text(error));
        return CommandResult::success();
    });

    service.commands["rename"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const fs::path from = scope.check_named(read_path(call, "oldPath"));
        const fs::path to = scope.check_named(read_path(call, "newPath"));
        std::error_code error;
        fs::rename(from, to, error);
        if (error) return CommandResult::failure(error_text(error));
        return CommandResult::success();
    });

    service.commands["copy_file"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const fs::path from = scope.check(read_path(call, "fromPath"));
        const fs::path to = scope.check_write(read_path(call, "toPath"));
        if (auto written = write_file_atomically(to, read_all(from)); !written.ok()) {
            return CommandResult::failure(written.error());
        }
        return CommandResult::success();
    });

    service.commands["read_dir"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const fs::path path = scope.check(read_path(call, "path"));
        std::error_code error;
        json entries = json::array();
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            const auto status = it->symlink_status(ignored);
            entries.push_back({{"name", it->path().filename().string()},
                               {"isDirectory", it->is_directory(ignored)},
                               {"isFile", it->is_regular_file(ignored)},
                               {"isSymlink", fs::is_symlink(status)}});
        }
        if (error) return CommandResult::failure(error_text(error));
        return CommandResult::success(entries);
    });
    return service;
}

}  // namespace vorlane
