#include "core/fs_service.h"

#include "core/folder_io.h"
#include "core/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace vorlane {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// An entry as a command acts on it: the folder it lies in, opened once and
// checked by what it is, and the entry's own name in it.
struct Entry {
    UniqueFd folder;
    std::string name;
};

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

    // The checks above judge names, and a name may lead elsewhere a moment later
    // (the page's own rename can put a link on the way). So the command opens the
    // folder it acts in once, checks the folder it got, by where it really is, and
    // then acts only through it.
    Entry enter(const std::string& requested, const fs::path& checked) const {
        UniqueFd folder = open_folder(checked.parent_path());
        if (!folder.valid()) throw Error(os_error_text(errno));
        confirm(requested, folder, checked.filename());
        return Entry{std::move(folder), checked.filename().string()};
    }

    // The same for a command to which a missing folder is an answer: nullopt then.
    std::optional<Entry> enter_if_there(const std::string& requested, const fs::path& checked) const {
        UniqueFd folder = open_folder(checked.parent_path());
        if (!folder.valid() && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
        if (!folder.valid()) throw Error(os_error_text(errno));
        confirm(requested, folder, checked.filename());
        return Entry{std::move(folder), checked.filename().string()};
    }

    // Refuses an opened folder that is not where the names below it may be acted on.
    void confirm(const std::string& requested, const UniqueFd& folder, const fs::path& below) const {
        config::check_file_scope_as_opened(requested, real_path(folder.get()).value() / below, folders).value();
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
    const Entry entry = scope.enter(requested, scope.check_write(requested));
    if (auto written = write_file_atomically_at(entry.folder.get(), entry.name, data); !written.ok()) {
        return CommandResult::failure(written.error());
    }
    return CommandResult::success();
}

CommandResult done(const Result<void>& result) {
    if (!result.ok()) return CommandResult::failure(result.error());
    return CommandResult::success();
}

}  // namespace

Result<void> write_file_atomically(const fs::path& target, const std::string& bytes) {
    const UniqueFd folder = open_folder(target.has_parent_path() ? target.parent_path() : fs::path("."));
    if (!folder.valid()) return Failure{os_error_text(errno)};
    return write_file_atomically_at(folder.get(), target.filename().string(), bytes);
}

HostService make_fs_service(config::BaseFolders folders) {
    auto scope = std::make_shared<const Scope>(Scope{std::move(folders)});
    HostService service;
    service.name = "fs";

    auto read_bytes = [](const Invocation& call, const Scope& scope) {
        const std::string requested = read_path(call, "path");
        const Entry entry = scope.enter(requested, scope.check(requested));
        return CommandResult::success(bytes_json(read_file_at(entry.folder.get(), entry.name).value()));
    };
    service.commands["read_text_file"] = command(scope, read_bytes);
    service.commands["read_file"] = command(scope, read_bytes);
    service.commands["write_text_file"] = command(scope, write_command);
    service.commands["write_file"] = command(scope, write_command);

    service.commands["exists"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const std::string requested = read_path(call, "path");
        const auto entry = scope.enter_if_there(requested, scope.check(requested));
        struct stat info {};
        const bool found =
            entry && ::fstatat(entry->folder.get(), entry->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        return CommandResult::success(found);
    });

    service.commands["mkdir"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const std::string requested = read_path(call, "path");
        const fs::path path = scope.check_named(requested);
        if (!option_flag(call, "recursive")) {
            const Entry entry = scope.enter(requested, path);
            if (::mkdirat(entry.folder.get(), entry.name.c_str(), 0777) != 0) {
                return CommandResult::failure(os_error_text(errno));
            }
            return CommandResult::success();
        }
        // Made from the nearest folder that exists, which is the one checked.
        fs::path existing = path.parent_path();
        std::vector<std::string> names = {path.filename().string()};
        UniqueFd folder = open_folder(existing);
        while (!folder.valid() && errno == ENOENT && existing.has_relative_path()) {
            names.insert(names.begin(), existing.filename().string());
            existing = existing.parent_path();
            folder = open_folder(existing);
        }
        if (!folder.valid()) return CommandResult::failure(os_error_text(errno));
        fs::path below;
        for (const std::string& name : names) below /= name;
        scope.confirm(requested, folder, below);
        return done(make_folders_at(folder.get(), names));
    });

    // A link is removed as a link: neither the check nor the removal follows it,
    // and a recursive removal never descends through one.
    service.commands["remove"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const std::string requested = read_path(call, "path");
        const bool recursive = option_flag(call, "recursive");
        const fs::path path = scope.check_named(requested);
        if (!recursive) {
            const Entry entry = scope.enter(requested, path);
            return done(remove_at(entry.folder.get(), entry.name, false));
        }
        // What is not there is removed already.
        const auto entry = scope.enter_if_there(requested, path);
        return entry ? done(remove_at(entry->folder.get(), entry->name, true)) : CommandResult::success();
    });

    service.commands["rename"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const std::string from_path = read_path(call, "oldPath");
        const std::string to_path = read_path(call, "newPath");
        const fs::path from = scope.check_named(from_path);
        const fs::path to = scope.check_named(to_path);
        const Entry source = scope.enter(from_path, from);
        const Entry target = scope.enter(to_path, to);
        if (::renameat(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str()) != 0) {
            return CommandResult::failure(os_error_text(errno));
        }
        return CommandResult::success();
    });

    service.commands["copy_file"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const std::string from_path = read_path(call, "fromPath");
        const std::string to_path = read_path(call, "toPath");
        const fs::path from = scope.check(from_path);
        const fs::path to = scope.check_write(to_path);
        const Entry source = scope.enter(from_path, from);
        const Entry target = scope.enter(to_path, to);
        const std::string bytes = read_file_at(source.folder.get(), source.name).value();
        return done(write_file_atomically_at(target.folder.get(), target.name, bytes));
    });

    service.commands["read_dir"] = command(scope, [](const Invocation& call, const Scope& scope) {
        const std::string requested = read_path(call, "path");
        const Entry entry = scope.enter(requested, scope.check(requested));
        auto listing = list_folder_at(entry.folder.get(), entry.name);
        if (!listing.ok()) return CommandResult::failure(listing.error());
        json entries = json::array();
        for (const FolderEntry& found : listing.value()) {
            entries.push_back({{"name", found.name},
                               {"isDirectory", found.is_directory},
                               {"isFile", found.is_file},
                               {"isSymlink", found.is_symlink}});
        }
        return CommandResult::success(entries);
    });
    return service;
}

}  // namespace vorlane
