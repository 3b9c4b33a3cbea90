/*
 * Carries a page's call from its name and arguments to one reply. CommandTable::dispatch looks the
 * name up and, by the entry's mode, runs the body on the calling thread or hands it to the
 * Runtime. There run_body reads the arguments, calls the body and gives the outcome to the
 * ReplyChannel. The readers in args throw on a bad value, and the capture around the body turns
 * that into a rejection. Calls of one Coalesced command meet in a Queue shared by the table entry
 * and the task that drains it.
 */
#include "core/dispatch.h"

#include "core/call_text.h"
#include "core/host_services.h"
#include "core/json_text.h"
#include "core/runtime.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace vorlane {

using nlohmann::json;

// Copies of a channel share this State, so the one-shot flag also holds between a task's copy and
// the caller's.
ReplyChannel::ReplyChannel(Resolve resolve, Reject reject) : state_(std::make_shared<State>()) {
    state_->resolve = std::move(resolve);
    state_->reject = std::move(reject);
}

void ReplyChannel::answer(const CommandResult& result) {
    // The exchange tests and sets the flag in one step: of two threads answering at once, one sees
    // false and goes on.
    if (state_->done.exchange(true)) return;
    if (result.ok()) {
        state_->resolve(result.value());
    } else {
        state_->reject(result.error());
    }
}

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

Result<json> raw_call_arguments(std::string body, const std::map<std::string, std::string>& headers) {
    json arguments = json::object();
    if (auto header = headers.find("args"); header != headers.end()) {
        auto text = percent_decode(header->second);
        if (text) arguments = json::parse(*text, nullptr, false);
        // A failed decode leaves arguments as the empty object, which would pass is_object, so
        // text is tested as well. Malformed JSON parses to a discarded value, which is no object.
        if (!text || !arguments.is_object()) {
            return Failure{"malformed host call: the args header is not a URI-encoded JSON object"};
        }
    }
    // Set after the header is read, so the body replaces a "data" key the header may hold.
    arguments["data"] = json::binary(json::binary_t::container_type(body.begin(), body.end()));
    return arguments;
}

namespace args {
namespace {

// An integer value in [0, max], from any JSON number that holds one exactly.
bool as_unsigned(const json& value, std::uint64_t max, std::uint64_t& out) {
    // is_number_integer is also true for unsigned numbers, so this case comes first: read as
    // int64, a value above 2^63 - 1 would turn negative.
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return out <= max;
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < 0) return false;
        out = static_cast<std::uint64_t>(v);
        return out <= max;
    }
    // Floats end here, 5.0 included.
    return false;
}

std::string unsigned_reason(const json& value, std::uint64_t max, const char* expected) {
    // An integer got here by its range, so the text names the bounds: 256 for a byte gives
    // "expected u8 (0 to 255)". Other values are reported as a wrong type.
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return "invalid value: " + describe_json_value(value) + ", expected " + expected + " (0 to " + std::to_string(max) + ")";
    }
    return mismatch(value, expected);
}

}  // namespace

std::string mismatch(const json& value, const std::string& expected) {
    return "invalid type: " + describe_json_value(value) + ", expected " + expected;
}

// Must not return: the readers use the iterator or value straight after a failed check.
void fail(const std::string& command, const std::string& key, const std::string& reason) {
    throw ArgumentError("invalid args `" + key + "` for command `" + command + "`: " + reason);
}

// The reference points into args and lives no longer than it.
const json& read_value(const json& args, const std::string& command, const std::string& key) {
    if (!args.is_object()) fail(command, key, "command " + command + " missing required key " + key);
    auto it = args.find(key);
    if (it == args.end()) fail(command, key, "command " + command + " missing required key " + key);
    return *it;
}

std::string read_string(const json& args, const std::string& command, const std::string& key) {
    const json& value = read_value(args, command, key);
    if (!value.is_string()) fail(command, key, mismatch(value, "a string"));
    return value.get<std::string>();
}

std::uint32_t read_u32(const json& args, const std::string& command, const std::string& key) {
    const json& value = read_value(args, command, key);
    std::uint64_t out = 0;
    if (!as_unsigned(value, std::numeric_limits<std::uint32_t>::max(), out)) {
        fail(command, key, unsigned_reason(value, std::numeric_limits<std::uint32_t>::max(), "u32"));
    }
    return static_cast<std::uint32_t>(out);
}

double read_f64(const json& args, const std::string& command, const std::string& key) {
    const json& value = read_value(args, command, key);
    if (!value.is_number()) fail(command, key, mismatch(value, "f64"));
    return value.get<double>();
}

std::vector<std::uint8_t> read_bytes(const json& args, const std::string& command, const std::string& key) {
    const json& value = read_value(args, command, key);
    // A byte list the call's reader has already taken into bytes (core/call_text.h).
    if (value.is_binary()) return value.get_binary();
    if (!value.is_array()) fail(command, key, mismatch(value, "a sequence"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const json& item : value) {
        std::uint64_t out = 0;
        if (!as_unsigned(item, 255, out)) fail(command, key, unsigned_reason(item, 255, "u8"));
        bytes.push_back(static_cast<std::uint8_t>(out));
    }
    return bytes;
}

}  // namespace args

CallArguments CallArguments::in_call_text(std::string call_text) {
    CallArguments arguments;
    arguments.call_text_ = std::move(call_text);
    return arguments;
}

Result<json> CallArguments::read() && {
    if (!call_text_) return std::move(arguments_);
    json call = parse_call_text(*call_text_);
    // Frees the text before the body runs, so a large call is not held in both forms.
    call_text_.reset();
    // Catches malformed text, which parses to a discarded value, and valid JSON of another kind,
    // such as a list.
    if (!call.is_object()) return Failure{"malformed host call"};
    auto found = call.find("args");
    if (found == call.end()) return json::object();
    return std::move(*found);
}

// The call of a Coalesced command that waits for its turn, and those it replaced.
struct CommandTable::Queue {
    struct Call {
        CallArguments arguments;
        ReplyChannel reply;
    };
    std::mutex mutex;
    // True while a task is draining the queue. It changes under the mutex, together with the look
    // at waiting.
    bool running = false;
    std::optional<Call> waiting;
    std::vector<ReplyChannel> replaced;
};

void CommandTable::add(const std::string& name, CommandMode mode, CommandBody body) {
    commands_[name] = Entry{mode, std::move(body), mode == CommandMode::Coalesced ? std::make_shared<Queue>() : nullptr};
}

namespace {

// A body must answer with a value or a text; an escaped exception (an argument
// reader's included) still reaches the page as a text instead of leaving the call pending.
CommandResult run_body(const CommandBody& body, CallArguments arguments, ManagedState& state) {
    return capture([&]() -> CommandResult {
        // Read inside the capture, so that an exception from parsing becomes a rejection too.
        Result<json> read = std::move(arguments).read();
        if (!read.ok()) return CommandResult::failure(read.error());
        return body(read.value(), state);
    });
}

}  // namespace

bool CommandTable::dispatch(const std::string& name, CallArguments arguments, ReplyChannel reply,
                            ManagedState& state) const {
    auto it = commands_.find(name);
    if (it == commands_.end()) return false;
    const Entry& entry = it->second;
    if (entry.mode == CommandMode::Sync) {
        reply.answer(run_body(entry.body, std::move(arguments), state));
        return true;
    }
    if (entry.mode == CommandMode::Coalesced) {
        std::shared_ptr<Queue> queue = entry.queue;
        {
            std::lock_guard lock(queue->mutex);
            // With A running and B waiting, C's arrival moves B's reply to replaced and gives C
            // the slot. After A the task runs C, answers it, then answers B with null.
            if (queue->waiting) queue->replaced.push_back(std::move(queue->waiting->reply));
            queue->waiting.emplace(Queue::Call{std::move(arguments), std::move(reply)});
            // The running task looks at the slot again before it ends, so it will find this call.
            if (queue->running) return true;
            queue->running = true;
        }
        // One task runs the calls in turn while they keep coming.
        Runtime::instance().spawn_command([queue, body = entry.body, state]() mutable {
            for (;;) {
                std::optional<Queue::Call> call;
                std::vector<ReplyChannel> replaced;
                {
                    std::lock_guard lock(queue->mutex);
                    if (!queue->waiting) {
                        // Cleared under the lock that saw the slot empty; otherwise a call
                        // arriving in between would rely on a task that is about to end.
                        queue->running = false;
                        return;
                    }
                    // Swapping with empty locals takes the call and the replies it replaced in one
                    // step. The body then runs unlocked, and new calls can queue meanwhile.
                    call.swap(queue->waiting);
                    replaced.swap(queue->replaced);
                }
                call->reply.answer(run_body(body, std::move(call->arguments), state));
                for (ReplyChannel& earlier : replaced) earlier.answer(CommandResult::success());
            }
        });
        return true;
    }
    // Mutable because it moves its captured arguments out, so the task is good for one run.
    auto task = [body = entry.body, arguments = std::move(arguments), reply, state]() mutable {
        reply.answer(run_body(body, std::move(arguments), state));
    };
    if (entry.mode == CommandMode::Blocking) {
        Runtime::instance().spawn_command(std::move(task));
    } else {
        Runtime::instance().spawn(std::move(task));
    }
    return true;
}

}  // namespace vorlane
