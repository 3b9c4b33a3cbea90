#pragma once
// Page -> native command dispatch for the program's own commands. Host-service
// commands ("plugin:...") never reach this table; the host answers those itself.
#include "core/app_handle.h"
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vorlane {

struct EncoderState;
class WsBridge;

// A command body's outcome: one JSON value, or one error text. Values keep their
// keys in the order the body wrote them: the native records have a fixed key order.
using CommandResult = Result<nlohmann::ordered_json>;

// The one-shot reply to the page's pending call. Whatever a body does, the page
// hears exactly one answer; later answers are dropped.
class ReplyChannel {
public:
    using Resolve = std::function<void(const nlohmann::ordered_json&)>;
    using Reject = std::function<void(const std::string&)>;
    ReplyChannel(Resolve resolve, Reject reject);
    void answer(const CommandResult& result);
    bool answered() const { return state_->done.load(); }

private:
    struct State {
        std::atomic<bool> done{false};
        Resolve resolve;
        Reject reject;
    };
    std::shared_ptr<State> state_;
};

// Managed state handed to the bodies that need it; none of it comes from the page.
struct ManagedState {
    std::shared_ptr<EncoderState> encoder;
    std::shared_ptr<WsBridge> bridge;
    std::shared_ptr<AppHandle> app;
};

// Raised by the argument readers; the dispatcher turns it into the call's
// rejection, whose text is what() as it stands.
class ArgumentError : public Error {
public:
    using Error::Error;
};

// Argument readers: each reads one required key of the command's arguments and
// throws ArgumentError with the exact rejection text when it is missing or of the
// wrong type or range. Numbers are never silently converted.
namespace args {
std::string read_string(const nlohmann::json& args, const std::string& command, const std::string& key);
std::uint32_t read_u32(const nlohmann::json& args, const std::string& command, const std::string& key);
double read_f64(const nlohmann::json& args, const std::string& command, const std::string& key);
std::vector<std::uint8_t> read_bytes(const nlohmann::json& args, const std::string& command, const std::string& key);
const nlohmann::json& read_value(const nlohmann::json& args, const std::string& command, const std::string& key);
// "invalid type: <what the value is>, expected <expected>", the reason for a value of the wrong type.
std::string mismatch(const nlohmann::json& value, const std::string& expected);
// For nested records (for example one audio track): "invalid args `key` ..." with the reader's reason.
[[noreturn]] void fail(const std::string& command, const std::string& key, const std::string& reason);
}  // namespace args

// Sync bodies run on the caller's thread; Async ones on a runtime worker, which
// they must not hold for long (the bridge's sockets share those threads); Blocking
// ones (that wait on a process, a file or a long run) on the runtime's pool for
// blocking commands. Coalesced ones also run on that pool, for work whose cost grows
// with its input (a whole document to read and write out), one call at a time in
// the order the calls came; a call still waiting when a newer one of the same
// command comes is not run but answered with null once the newer one has been, so
// a caller that sends faster than the work goes holds at most one call waiting.
// Only a command whose latest call makes the earlier ones moot, and whose answer is
// null, may be Coalesced.
enum class CommandMode { Sync, Async, Blocking, Coalesced };

// A command's arguments: already read, or still inside the text of the page's
// whole call ({"key": ..., "command": ..., "args": {...}}, read as parse_call_text
// reads it). A command that does not run on the caller's thread reads them where it
// runs, so a large call costs the thread that delivers it no parsing at all.
class CallArguments {
public:
    CallArguments(nlohmann::json arguments) : arguments_(std::move(arguments)) {}  // NOLINT: implicit on purpose
    static CallArguments in_call_text(std::string call_text);

    // The arguments object ({} for a call without "args"); a call text that turns
    // out malformed fails with "malformed host call".
    Result<nlohmann::json> read() &&;

private:
    CallArguments() = default;
    nlohmann::json arguments_;
    std::optional<std::string> call_text_;
};

using CommandBody = std::function<CommandResult(const nlohmann::json& args, ManagedState& state)>;

// The program's own commands by exact name.
class CommandTable {
public:
    void add(const std::string& name, CommandMode mode, CommandBody body);
    bool contains(const std::string& name) const { return commands_.count(name) != 0; }

    // Returns false (and leaves the reply unanswered) when the name is not one of
    // the table's; otherwise answers the reply exactly once, at once for sync
    // commands, from a runtime task for the others.
    bool dispatch(const std::string& name, CallArguments args, ReplyChannel reply, ManagedState& state) const;

private:
    struct Queue;
    struct Entry {
        CommandMode mode;
        CommandBody body;
        std::shared_ptr<Queue> queue;  // Coalesced commands' waiting call
    };
    std::map<std::string, Entry> commands_;
};

// The arguments of a program command that the page sent with a raw request
// body (bytes that would be slow as a JSON list, e.g. a frame for "write_frame"):
// the JSON object in the URI-encoded request header "args" (none: an empty
// object), with the body added under "data" as a binary value, which the byte
// reader takes as it is. On a malformed header: the rejection text.
Result<nlohmann::json> raw_call_arguments(std::string body,
                                                             const std::map<std::string, std::string>& headers);

// The rejection text for a name that no one answers.
std::string command_not_found(const std::string& name);

}  // namespace vorlane
