// The setup hook's command-line rule, the delayed "open-project-file" event and
// the gate that holds events until the page listens.
#include "core/event_gate.h"
#include "core/setup.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using nlohmann::json;
using namespace vorlane;

namespace {

// Keeps each emitted event in order, so a test can wait for events that arrive from another
// thread. The mutex guards the list, and each emit wakes the waiters.
class RecordingApp : public AppHandle {
public:
    Result<void> emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mutex_);
        // Recorded before fail_ is looked at, so a test still sees an event whose emit was
        // answered with a failure. Storing it as plain json drops the key order of the payload.
        events_.emplace_back(event, payload);
        changed_.notify_all();
        if (fail_) return Failure{"the page is gone"};
        return {};
    }
    // Gives a copy of the events once there are `count` of them, or whatever has come after 10
    // seconds. A timeout is not reported, so the caller must check the size. A count of 0 is met
    // at once and gives a snapshot without waiting.
    std::vector<std::pair<std::string, json>> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return events_;
    }
    // Set this before the app is handed to code that emits: the test writes it without taking the
    // mutex.
    bool fail_ = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, json>> events_;
};

}  // namespace

TEST(Setup, OnlyAFirstArgumentEndingInVlnNamesAProject) {
    const std::string bad_utf8 = "/tmp/\xff\xfe.vln";
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> project;
    };
    // The argument after the program name alone decides. The ending is matched with its dot and in
    // lower case, so ".vln" passes while "vln" and "Demo.VLN" do not. Broken UTF-8 rules out a
    // project only in that position; further along it is ignored.
    const std::vector<Case> cases = {
        {{"vorlane"}, std::nullopt},
        {{"vorlane", "/tmp/Demo.vln"}, "/tmp/Demo.vln"},
        {{"vorlane", "notes/Demo.vln"}, "notes/Demo.vln"},
        {{"vorlane", ".vln"}, ".vln"},
        {{"vorlane", "Demo.VLN"}, std::nullopt},
        {{"vorlane", "demo.vln.bak"}, std::nullopt},
        {{"vorlane", "vln"}, std::nullopt},
        {{"vorlane", "--automation", "Demo.vln"}, std::nullopt},
        {{"vorlane", "Demo.vln", "--automation"}, "Demo.vln"},
        {{"vorlane", "/tmp/D\xC3\xA9mo.vln"}, "/tmp/D\xC3\xA9mo.vln"},
        {{"vorlane", bad_utf8}, std::nullopt},
        {{"vorlane", "Demo.vln", bad_utf8}, "Demo.vln"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(project_file_argument(c.arguments), c.project) << (c.arguments.size() > 1 ? c.arguments[1] : "");
    }
}

TEST(Setup, Utf8Check) {
    // Besides the empty text, the valid samples cover sequences of one, two, three and four bytes.
    for (const std::string valid : {"", "abc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xAC"}) {
        EXPECT_TRUE(is_valid_utf8(valid)) << valid;
    }
    // Truncated, stray continuation, overlong, surrogate, past U+10FFFF.
    for (const std::string invalid : {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        // Decoded by plain bit arithmetic, \xED\xA0\x80 would be U+D800 and \xF4\x90\x80\x80 would
        // be U+110000, while \xC0\xAF would spell "/" in two bytes instead of one.
        EXPECT_FALSE(is_valid_utf8(invalid));
    }
}

TEST(Setup, TheProjectEventCarriesThePathAsGiven) {
    auto app = std::make_shared<RecordingApp>();
    app->fail_ = true;  // a failing emit is ignored
    emit_open_project_file(app, "notes/Demo.vln", std::chrono::milliseconds(50));
    const auto events = app->wait_for(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "open-project-file");
    EXPECT_EQ(events[0].second, json("notes/Demo.vln"));
}

TEST(Setup, TheProjectEventWaitsHalfASecondByDefault) {
    // The page needs the time to mount and listen; the timer never fires early, so
    // nothing may have arrived well before the delay is up.
    auto app = std::make_shared<RecordingApp>();
    // The call has to return before its delay is over: if it slept here, the event would already
    // be recorded at the check for none below.
    emit_open_project_file(app, "/tmp/Demo.vln");
    // 300 ms leaves 200 ms of slack before the event is due, so a slow machine does not easily
    // fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(app->wait_for(0).empty());
    EXPECT_EQ(app->wait_for(1).size(), 1u);
}

TEST(EventGate, HoldsEventsUntilThePageListens) {
    EventGate gate;
    // For an event without a listener, admit keeps the payload and returns nothing; once the page
    // listens, it returns the payload for the caller to deliver.
    EXPECT_FALSE(gate.admit("open-project-file", "\"/tmp/a.vln\""));
    EXPECT_FALSE(gate.admit("mcp:command", R"({"type":"scene.add"})"));
    EXPECT_FALSE(gate.admit("open-project-file", "\"/tmp/b.vln\""));

    // Listening hands over what waited, in order, and only for that event.
    EXPECT_EQ(gate.listened("open-project-file"), (std::vector<std::string>{"\"/tmp/a.vln\"", "\"/tmp/b.vln\""}));
    EXPECT_EQ(gate.admit("open-project-file", "\"/tmp/c.vln\""), std::optional<std::string>("\"/tmp/c.vln\""));
    EXPECT_EQ(gate.held_count("mcp:command"), 1u);
    // Handing over empties the queue, so listening a second time must not deliver the same
    // payloads again.
    EXPECT_TRUE(gate.listened("open-project-file").empty());

    // A new page load starts without listeners; what still waits keeps waiting.
    gate.page_reset();
    EXPECT_FALSE(gate.admit("open-project-file", "\"/tmp/d.vln\""));
    // This command was held before the reset, and no listener had taken it.
    EXPECT_EQ(gate.listened("mcp:command"), (std::vector<std::string>{R"({"type":"scene.add"})"}));
    EXPECT_EQ(gate.listened("open-project-file"), (std::vector<std::string>{"\"/tmp/d.vln\""}));
}

TEST(EventGate, HoldsAnEventAgainOnceItsListenerWent) {
    EventGate gate;
    gate.listened("window:close-requested");
    EXPECT_TRUE(gate.is_listened("window:close-requested"));
    gate.unlistened("window:close-requested");
    EXPECT_FALSE(gate.is_listened("window:close-requested"));
    EXPECT_FALSE(gate.admit("window:close-requested", "null"));
    EXPECT_EQ(gate.listened("window:close-requested"), (std::vector<std::string>{"null"}));
    EXPECT_TRUE(gate.is_listened("window:close-requested"));
}

TEST(EventGate, KeepsOnlyTheNewestPayloadsOfAnUnheardEvent) {
    EventGate gate;
    for (int i = 0; i < 1000; ++i) gate.admit("render:encoder-progress", std::to_string(i));
    const auto held = gate.listened("render:encoder-progress");
    ASSERT_EQ(held.size(), EventGate::kMaxHeldPerEvent);
    // The oldest go first. With a bound of 100, for example, payloads 900 to 999 would remain and
    // the front would be 1000 - 100 = 900.
    EXPECT_EQ(held.front(), std::to_string(1000 - static_cast<int>(EventGate::kMaxHeldPerEvent)));
    EXPECT_EQ(held.back(), "999");
}

// With WhenFull::refuse a full queue turns the new payload away instead of dropping its oldest,
// and admit answers now, held or refused so that the caller knows which happened.
TEST(EventGate, AFullQueueRefusesWhatMustNotBeDroppedAndKeepsWhatItHolds) {
    EventGate gate;
    using Admitted = EventGate::Admitted;
    const auto refuse = EventGate::WhenFull::refuse;
    for (std::size_t i = 0; i < EventGate::kMaxHeldPerEvent; ++i) {
        std::string command = std::to_string(i);
        EXPECT_EQ(gate.admit("mcp:command", command, refuse), Admitted::held);
    }
    std::string extra = "extra";
    EXPECT_EQ(gate.admit("mcp:command", extra, refuse), Admitted::refused);
    EXPECT_EQ(extra, "extra");  // left with the caller
    // By bytes too, with room left in count.
    const std::string big(EventGate::kMaxHeldBytesPerEvent - 10, 'x');
    std::string first = big;
    EXPECT_EQ(gate.admit("other", first, refuse), Admitted::held);
    // The first payload leaves 10 bytes of the budget, so these 11 go over it by one.
    std::string second(11, 'y');
    EXPECT_EQ(gate.admit("other", second, refuse), Admitted::refused);

    const auto held = gate.listened("mcp:command");
    ASSERT_EQ(held.size(), EventGate::kMaxHeldPerEvent);
    // "0" still in front shows that the refused payload pushed nothing out.
    EXPECT_EQ(held.front(), "0");
    EXPECT_EQ(held.back(), std::to_string(EventGate::kMaxHeldPerEvent - 1));
    // Once the page listens, nothing waits and nothing is refused.
    EXPECT_EQ(gate.admit("mcp:command", extra, refuse), Admitted::now);
}

TEST(EventGate, HeldPayloadsAreBoundedInBytesToo) {
    EventGate gate;
    const std::string command(1024 * 1024, 'x');  // 1 MB agent commands before the page listens
    // Each payload starts with its number, so the survivors can be told apart after the drops.
    for (int i = 0; i < 200; ++i) gate.admit("mcp:command", std::to_string(i) + command);
    EXPECT_LE(gate.held_bytes("mcp:command"), EventGate::kMaxHeldBytesPerEvent);
    const auto held = gate.listened("mcp:command");
    ASSERT_FALSE(held.empty());
    EXPECT_LT(held.size(), 200u);
    // The newest are the ones kept, in their order.
    EXPECT_EQ(held.back().substr(0, 3), "199");
    // Cutting the 1 MiB of filler off the front payload leaves its number. If 60 were held, they
    // would be 140 to 199, and the front would be 200 - 60 = 140.
    EXPECT_EQ(held.front().substr(0, held.front().size() - command.size()), std::to_string(200 - held.size()));
    // A single payload over the budget is still delivered.
    const std::string huge(EventGate::kMaxHeldBytesPerEvent + 1, 'y');
    // The event counts as listened since the call above. Without the reset, admit would return the
    // huge payload at once and listened would find nothing waiting.
    gate.page_reset();
    gate.admit("mcp:command", huge);
    EXPECT_EQ(gate.listened("mcp:command").size(), 1u);
}
