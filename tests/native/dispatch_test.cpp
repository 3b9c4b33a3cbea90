/*
 * Runs commands through CommandTable and checks the answers that come out of the ReplyChannel. The
 * helper call() dispatches one command, blocks until a callback delivers the answer, and returns
 * nothing when the table doesn't know the name. Small probe commands added to the program's own
 * table expose the argument readers, whose error texts are compared word for word. The last test
 * covers bodies that throw and a channel that is answered twice.
 */
#include "app/commands.h"
#include "core/dispatch.h"

#include <gtest/gtest.h>

#include <future>

using nlohmann::json;
using namespace vorlane;

namespace {

struct Answer {
    bool ok = false;
    json value;
    std::string error;
};

// Dispatches one command and waits for its single answer.
std::optional<Answer> call(const CommandTable& table, const std::string& name, json arguments) {
    // A promise can't be copied, so the two callbacks share one through a pointer. A second answer
    // would make set_value throw, since a promise takes one value.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    ReplyChannel reply([promise](const json& v) { promise->set_value({true, v, {}}); },
                       [promise](const std::string& e) { promise->set_value({false, nullptr, e}); });
    ManagedState state;
    // An unknown name must return before the wait: nothing would ever fulfil the promise, and
    // get() would block for good. A known command that never answers hangs the test in the same
    // way.
    if (!table.dispatch(name, std::move(arguments), reply, state)) return std::nullopt;
    return future.get();
}

CommandTable table_with_probes() {
    CommandTable table = program_commands();
    table.add("probe_u32", CommandMode::Async, [](const json& a, ManagedState&) {
        return CommandResult::success(args::read_u32(a, "probe_u32", "framerate"));
    });
    table.add("probe_bytes", CommandMode::Sync, [](const json& a, ManagedState&) {
        return CommandResult::success(args::read_bytes(a, "probe_bytes", "data").size());
    });
    // The values read are thrown away, so an error can leave this body only as an exception.
    // Reading documentName before codec fixes which one is reported when both are missing.
    table.add("probe_order", CommandMode::Sync, [](const json& a, ManagedState&) {
        args::read_string(a, "probe_order", "documentName");
        args::read_string(a, "probe_order", "codec");
        return CommandResult::success();
    });
    return table;
}

}  // namespace

TEST(Dispatch, UnknownNamesAreLeftToTheShell) {
    const CommandTable table = program_commands();
    // Names match exactly: a change of case, a trailing space or a mere prefix is not found. A
    // plugin command isn't in this table either.
    for (const std::string name : {"WS_GET_PORT", "ws_get_port ", "ws_get", "", "plugin:fs|read_text_file"}) {
        EXPECT_FALSE(call(table, name, json::object())) << name;
    }
    EXPECT_EQ(command_not_found("Ws_get_port"), "Command Ws_get_port not found");
}

TEST(Dispatch, GetPortAnswersTheFixedPortWhateverTheArguments) {
    const CommandTable table = program_commands();
    // Null and an array are included because a command without parameters must not trip over
    // arguments that aren't an object.
    for (const json& arguments : {json::object(), json{{"x", 1}}, json(nullptr), json::array()}) {
        auto answer = call(table, "ws_get_port", arguments);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->ok);
        EXPECT_EQ(answer->value, 9847);
    }
}

TEST(Dispatch, ArgumentErrors) {
    const CommandTable table = table_with_probes();
    struct Case {
        std::string command;
        json arguments;
        std::string error;  // empty: success
    };
    // 4294967295 and 255 are the largest accepted values, and 256 is the first refused for a byte.
    // A number of the wrong kind is an "invalid type", one out of range an "invalid value". An
    // array in place of the object reads as a missing key. With both keys absent, probe_order
    // names documentName, the one it reads first.
    const std::vector<Case> cases = {
        {"probe_u32", {{"framerate", 30}}, ""},
        {"probe_u32", {{"framerate", 4294967295u}}, ""},
        {"probe_u32", {{"framerate", 29.97}}, "invalid args `framerate` for command `probe_u32`: invalid type: floating point `29.97`, expected u32"},
        {"probe_u32", {{"framerate", -1}}, "invalid args `framerate` for command `probe_u32`: invalid value: integer `-1`, expected u32 (0 to 4294967295)"},
        {"probe_u32", {{"framerate", "30"}}, "invalid args `framerate` for command `probe_u32`: invalid type: string \"30\", expected u32"},
        {"probe_u32", json::object(), "invalid args `framerate` for command `probe_u32`: command probe_u32 missing required key framerate"},
        {"probe_u32", json::array(), "invalid args `framerate` for command `probe_u32`: command probe_u32 missing required key framerate"},
        {"probe_bytes", {{"data", {0, 255, 7}}}, ""},
        {"probe_bytes", {{"data", {0, 256}}}, "invalid args `data` for command `probe_bytes`: invalid value: integer `256`, expected u8 (0 to 255)"},
        {"probe_bytes", {{"data", {1.5}}}, "invalid args `data` for command `probe_bytes`: invalid type: floating point `1.5`, expected u8"},
        {"probe_order", json::object(), "invalid args `documentName` for command `probe_order`: command probe_order missing required key documentName"},
        {"probe_order", {{"documentName", nullptr}, {"codec", "h264"}}, "invalid args `documentName` for command `probe_order`: invalid type: null, expected a string"},
        {"probe_order", {{"documentName", true}, {"codec", "h264"}}, "invalid args `documentName` for command `probe_order`: invalid type: boolean `true`, expected a string"},
        {"probe_order", {{"documentName", "A"}}, "invalid args `codec` for command `probe_order`: command probe_order missing required key codec"},
    };
    for (const auto& c : cases) {
        auto answer = call(table, c.command, c.arguments);
        ASSERT_TRUE(answer) << c.command;
        if (c.error.empty()) {
            EXPECT_TRUE(answer->ok) << c.arguments.dump() << " -> " << answer->error;
        } else {
            EXPECT_FALSE(answer->ok) << c.arguments.dump();
            EXPECT_EQ(answer->error, c.error);
        }
    }
}

TEST(Dispatch, ABodyAnswersExactlyOnceEvenWhenItThrows) {
    CommandTable table;
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    table.add("throws", CommandMode::Async, [](const json&, ManagedState&) -> CommandResult {
        throw std::runtime_error("disk on fire");
    });
    // A value the body needed but could not get: the failure's own text.
    table.add("needs_value", CommandMode::Blocking, [](const json&, ManagedState&) {
        const Result<std::string> missing = Failure{"forbidden path: /etc/passwd"};
        return CommandResult::success(missing.value());
    });
    // An int has no message to pass on, unlike a std::exception, so the answer falls back to a
    // fixed text.
    table.add("throws_other", CommandMode::Sync, [](const json&, ManagedState&) -> CommandResult { throw 7; });
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"throws", "disk on fire"},
        {"needs_value", "forbidden path: /etc/passwd"},
        {"throws_other", "unknown error"},
    };
    for (const auto& [name, text] : cases) {
        auto answer = call(table, name, json::object());
        ASSERT_TRUE(answer) << name;
        EXPECT_FALSE(answer->ok) << name;
        EXPECT_EQ(answer->error, text);
    }

    // Both callbacks raise the same counter, so a late failure after a success would show as 2.
    int calls = 0;
    ReplyChannel reply([&](const json&) { ++calls; }, [&](const std::string&) { ++calls; });
    reply.answer(CommandResult::success());
    reply.answer(CommandResult::failure("late"));
    EXPECT_EQ(calls, 1);
}
