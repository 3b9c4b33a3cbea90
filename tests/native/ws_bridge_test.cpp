/*
 * Exercises the bridge that mirrors the page's document and announces each change to its
 * subscribers, the command that feeds it, and the scanner that judges incoming frames by their
 * headers. A push goes through set_document, directly or by way of the ws_update_document command
 * and the bridge in ManagedState; it replaces the mirror and queues a document_changed message for
 * the receivers subscribed at that moment. Receivers then take messages at their own pace with
 * try_receive, and its status tells a message from an empty, lagged or closed channel. Each test
 * builds its own bridge or scanner, so nothing carries over between them.
 */
#include <utility>

#include "app/commands.h"
#include "core/dispatch.h"
#include "websocket/frame_scanner.h"
#include "websocket/ws_bridge.h"

#include "core/call_text.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <regex>
#include <set>
#include <thread>

using nlohmann::json;
using namespace vorlane;

namespace {

// Needs a taken item that carries a message, so callers either check the status first or know that
// one is waiting. The type check is an EXPECT: a wrong type is reported and the document is still
// returned.
json document_of(const BroadcastReceiver::Taken& taken) {
    const json message = json::parse(*taken.message->text());
    EXPECT_EQ(message["type"], "document_changed");
    return message["document"];
}

// Parses the mirrored text afresh on each call, so comparisons are by value and do not depend on
// key order.
json mirror_of(const WsBridge& bridge) { return json::parse(*bridge.get_document()->text()); }

// Holds either outcome of a command: value counts when ok is true, error when it is false.
struct Answer {
    bool ok = false;
    json value;
    std::string error;
};

// Turns the callback-style dispatch into a blocking call. The promise is shared because both reply
// callbacks keep a copy of it, and whichever runs first fills the future. A command that never
// replied would leave the test waiting in get(), and a second reply would throw from set_value.
Answer call(const CommandTable& table, ManagedState& state, const std::string& name, json arguments) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    ReplyChannel reply([promise](const json& v) { promise->set_value({true, v, {}}); },
                       [promise](const std::string& e) { promise->set_value({false, nullptr, e}); });
    EXPECT_TRUE(table.dispatch(name, std::move(arguments), reply, state));
    return future.get();
}

}  // namespace

TEST(WsBridge, HoldsThePlaceholderUntilTheFirstPush) {
    WsBridge bridge;
    const json document = mirror_of(bridge);
    // regex_match covers the whole string, so a stamp has to be digits followed by a single "Z"
    // and nothing else.
    const std::regex stamp("[0-9]+Z");
    EXPECT_TRUE(std::regex_match(document["createdAt"].get<std::string>(), stamp));
    EXPECT_TRUE(std::regex_match(document["updatedAt"].get<std::string>(), stamp));
    // The two stamps differ from run to run, so they are checked by shape above and removed before
    // the exact comparison.
    json expected = document;
    expected.erase("createdAt");
    expected.erase("updatedAt");
    EXPECT_EQ(expected, json::parse(R"({
        "version": 0, "id": "doc-1", "name": "Untitled Project",
        "canvas": {"width": 1920, "height": 1080},
        "scenes": [{"id": "scene-1", "name": "Scene 1", "durationMs": 5000,
                    "background": {"color": "#1a1a2e"}, "elements": []}],
        "assets": [], "tokens": {"colors": [], "fonts": []}})"));
    // rfind with position 0 is a starts-with test. It looks at the raw text because comparing
    // parsed JSON would hide what matters here: keys in alphabetical order and no spaces.
    EXPECT_EQ(bridge.get_document()->text()->rfind(R"({"assets":[],"canvas":{"height":1080,"width":1920},"createdAt":")", 0), 0u);
}

TEST(WsBridge, EveryReceiverGetsThePushesMadeAfterItSubscribed) {
    WsBridge bridge;
    bridge.set_document(json{{"n", 0}});  // nobody listens: mirrored, not announced
    EXPECT_EQ(mirror_of(bridge), json({{"n", 0}}));

    auto first = bridge.subscribe();
    // The push of n = 0 came before this subscription, so it is in the mirror but not in the
    // queue.
    EXPECT_EQ(first->try_receive().status, BroadcastReceiver::Status::Empty);
    bridge.set_document(json{{"n", 1}});
    auto second = bridge.subscribe();
    // Any JSON value can be pushed, a bare number as well as an object.
    bridge.set_document(42);
    bridge.set_document(json::object());

    std::vector<json> seen_by_first, seen_by_second;
    // Takes messages until the status is something else, then requires that status to be Empty, so
    // a lagged or closed channel shows up as a failure and not as a short list.
    auto drain = [](BroadcastReceiver& receiver, std::vector<json>& seen) {
        for (;;) {
            auto taken = receiver.try_receive();
            if (taken.status != BroadcastReceiver::Status::Message) {
                EXPECT_EQ(taken.status, BroadcastReceiver::Status::Empty);
                return;
            }
            seen.push_back(document_of(taken));
        }
    };
    drain(*first, seen_by_first);
    drain(*second, seen_by_second);
    EXPECT_EQ(seen_by_first, (std::vector<json>{json{{"n", 1}}, 42, json::object()}));
    // The second receiver subscribed after n = 1, so its list begins at 42.
    EXPECT_EQ(seen_by_second, (std::vector<json>{42, json::object()}));
    EXPECT_EQ(mirror_of(bridge), json::object());
}

TEST(WsBridge, AReceiverMoreThan128BehindHasFallenBehind) {
    WsBridge bridge;
    auto keeping_up = bridge.subscribe();
    auto at_the_edge = bridge.subscribe();
    auto behind = bridge.subscribe();
    // The three receivers differ only in pace: one takes each message at once, one takes nothing
    // until all 128 are in, and one takes nothing at all.
    for (int n = 0; n < 128; ++n) {
        bridge.set_document(n);
        ASSERT_EQ(document_of(keeping_up->try_receive()), n);
    }
    // The channel keeps exactly the last 128: the one at the edge still gets them all.
    for (int n = 0; n < 128; ++n) ASSERT_EQ(document_of(at_the_edge->try_receive()), n);

    // The 129th push displaces message 0, the oldest. The receiver that took nothing has now
    // missed 129 - 128 = 1 message, while the one that kept up simply gets the new one.
    bridge.set_document(128);
    auto taken = behind->try_receive();
    EXPECT_EQ(taken.status, BroadcastReceiver::Status::Lagged);
    EXPECT_EQ(taken.missed, 1u);
    EXPECT_EQ(document_of(keeping_up->try_receive()), 128);
}

TEST(WsBridge, AReceiverBehindByMoreThanTheByteBudgetHasFallenBehind) {
    WsBridge bridge;
    auto keeping_up = bridge.subscribe();
    auto stalled = bridge.subscribe();
    // 1 MB documents: far fewer than 128 fill the budget.
    const std::string padding(1024 * 1024, 'x');
    // Three times as many pushes as whole documents fit in the budget, so the stalled receiver is
    // sure to lose some. If the budget held 8 documents, this would be 24.
    const int pushes = 3 * static_cast<int>(WsBridge::kBroadcastHeldBytes / padding.size());
    for (int n = 0; n < pushes; ++n) {
        bridge.set_document(json{{"n", n}, {"padding", padding}});
        ASSERT_EQ(document_of(keeping_up->try_receive())["n"], n);
        // Checked after each push, not just at the end: the bytes held for the stalled receiver
        // may not pass the budget even for a moment between pushes.
        ASSERT_LE(bridge.held_broadcast_bytes(), WsBridge::kBroadcastHeldBytes);
    }
    // The lag is reported once, with the number missed and no document. The call after it carries
    // on with the messages.
    auto taken = stalled->try_receive();
    EXPECT_EQ(taken.status, BroadcastReceiver::Status::Lagged);
    // It goes on from the oldest message still held, which is among the newest pushes.
    auto next = stalled->try_receive();
    ASSERT_EQ(next.status, BroadcastReceiver::Status::Message);
    // Documents are numbered from 0, so the number missed is also the number of the first one
    // left: after missing 0 to 4, the next is 5.
    EXPECT_EQ(document_of(next)["n"], static_cast<int>(taken.missed));
    // At most one budget's worth can remain. With room for 8 documents and 24 pushes, the next
    // number must be above 24 - 1 - 8 = 15, so 16 is the oldest allowed.
    EXPECT_GT(document_of(next)["n"], pushes - 1 - static_cast<int>(WsBridge::kBroadcastHeldBytes / padding.size()));
    // Dropping the last receiver with messages pending empties the channel, even though `next`
    // still refers to a message already taken.
    stalled.reset();
    EXPECT_EQ(bridge.held_broadcast_bytes(), 0u);
}

TEST(WsBridge, MessagesAreReleasedOnceEveryReceiverHasThem) {
    auto bridge = WsBridge::create();
    auto taker = bridge->subscribe();
    auto dropper = bridge->subscribe();
    bridge->set_document(json{{"big", std::string(1000, 'x')}});
    bridge->set_document(1);
    // The 1000 padding characters alone reach 1000, and the JSON text around them takes the total
    // past it.
    EXPECT_GT(bridge->held_broadcast_bytes(), 1000u);
    taker->try_receive();
    taker->try_receive();
    EXPECT_GT(bridge->held_broadcast_bytes(), 1000u);  // the other has not taken them
    dropper.reset();  // a receiver that goes away lets go of what it never took
    EXPECT_EQ(bridge->held_broadcast_bytes(), 0u);
}

TEST(WsBridge, ReceiversFindTheChannelClosedWhenTheBridgeGoes) {
    auto bridge = WsBridge::create();
    int woken = 0;
    // The callback only signals that there is something to look at. It runs once for the push and
    // once more when the channel closes.
    auto receiver = bridge->subscribe([&woken] { ++woken; });
    bridge->set_document(1);
    EXPECT_EQ(woken, 1);
    bridge.reset();
    EXPECT_EQ(woken, 2);
    // The receiver outlives the bridge, and what was queued before the end is still delivered.
    // Closed is reported only after the queue has run out.
    EXPECT_EQ(receiver->try_receive().status, BroadcastReceiver::Status::Message);
    EXPECT_EQ(receiver->try_receive().status, BroadcastReceiver::Status::Closed);
}

TEST(WsUpdateDocument, StoresAnyValueAndAnswersNullAfterTheBroadcast) {
    const CommandTable table = program_commands();
    ManagedState state;
    state.bridge = WsBridge::create();
    auto receiver = state.bridge->subscribe();
    for (const json& document : {json{{"scenes", json::array()}, {"id", "d"}}, json(42), json::object(), json(nullptr)}) {
        // The extra argument must be ignored. Because call waits for the reply, the checks below
        // need no waiting of their own: the mirror and the broadcast have to be in place before
        // the answer is.
        Answer answer = call(table, state, "ws_update_document", json{{"document", document}, {"extra", 1}});
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, nullptr);
        EXPECT_EQ(mirror_of(*state.bridge), document);
        EXPECT_EQ(document_of(receiver->try_receive()), document);
    }
}

TEST(WsUpdateDocument, WithoutADocumentNothingChanges) {
    const CommandTable table = program_commands();
    ManagedState state;
    state.bridge = WsBridge::create();
    // An empty object, a key in the wrong case, null and an array all count as a missing document
    // and give the same error text.
    for (const json& arguments : {json::object(), json{{"Document", 1}}, json(nullptr), json::array()}) {
        Answer answer = call(table, state, "ws_update_document", arguments);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error,
                  "invalid args `document` for command `ws_update_document`: "
                  "command ws_update_document missing required key document");
    }
    // The id of the placeholder document, so none of the failed calls touched the mirror.
    EXPECT_EQ(mirror_of(*state.bridge)["id"], "doc-1");
}

TEST(WsUpdateDocument, PushesLandInTheOrderThePageSentThem) {
    // The page does not wait for one push to be answered before sending the next.
    // A push that is still waiting when a newer one comes is answered without
    // being stored; the mirror and the announcements never go back in time.
    const CommandTable table = program_commands();
    ManagedState state;
    state.bridge = WsBridge::create();
    auto receiver = state.bridge->subscribe();
    std::vector<std::future<json>> answers;
    // The pushes are sent without waiting for an answer, so they can pile up behind one another.
    // Their number stays below the 128 messages the channel keeps.
    for (int n = 0; n < 100; ++n) {
        auto promise = std::make_shared<std::promise<json>>();
        answers.push_back(promise->get_future());
        // An error would be stored as a JSON string, which fails the comparison with null further
        // down.
        ReplyChannel reply([promise](const json& value) { promise->set_value(value); },
                           [promise](const std::string& error) { promise->set_value(error); });
        table.dispatch("ws_update_document", json{{"document", {{"n", n}, {"padding", std::string(10'000, 'x')}}}},
                       reply, state);
    }
    for (auto& answer : answers) EXPECT_EQ(answer.get(), nullptr);
    // The last push has no newer one to replace it, so it must be stored whichever of the earlier
    // ones were passed over.
    EXPECT_EQ(mirror_of(*state.bridge)["n"], 99);
    // Starts below the first number, so that a first announcement of 0 passes. Gaps are allowed
    // and steps back are not: 0, 7, 99 is fine, 0, 7, 3 is not.
    int last = -1;
    for (auto taken = receiver->try_receive(); taken.status == BroadcastReceiver::Status::Message;
         taken = receiver->try_receive()) {
        const int n = document_of(taken)["n"];
        EXPECT_GT(n, last);
        last = n;
    }
    EXPECT_EQ(last, 99);
}

// The thread that takes the page's calls in (the window's main loop) only reads
// a push's head and hands the call's text on: reading the document and writing it
// out for the agents happen elsewhere, whatever the document's size.
TEST(WsUpdateDocument, APushIsReadAndStoredOffTheThreadThatTookItIn) {
    const CommandTable table = program_commands();
    ManagedState state;
    state.bridge = WsBridge::create();
    std::mutex mutex;
    std::set<std::thread::id> storing_threads;
    // The wake-up callback runs on the thread that stores the document, so recording its id shows
    // where the work was done. The set is shared with the test's thread, hence the mutex.
    auto receiver = state.bridge->subscribe([&] {
        std::lock_guard lock(mutex);
        storing_threads.insert(std::this_thread::get_id());
    });

    // A main loop with a watchdog that notes its longest stall.
    boost::asio::io_context main_loop;
    // Keeps run() from returning when the loop has nothing queued.
    auto work = boost::asio::make_work_guard(main_loop);
    boost::asio::steady_timer tick(main_loop);
    auto last_tick = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest_stall{};
    // Each tick arms the next one through this reference to itself, so watch and the timer must
    // outlive the loop's thread. The join below sees to that.
    std::function<void()> watch = [&] {
        tick.expires_after(std::chrono::milliseconds(1));
        tick.async_wait([&](boost::system::error_code ec) {
            if (ec) return;
            const auto now = std::chrono::steady_clock::now();
            // A blocked loop delivers its tick late, so the largest gap between two ticks is the
            // longest stall, give or take the timer's 1 ms.
            longest_stall = std::max(longest_stall, now - last_tick);
            last_tick = now;
            watch();
        });
    };
    // Armed before the thread starts. From then until the join only the loop's thread touches
    // last_tick and longest_stall, so they need no lock.
    watch();
    std::thread main_thread([&] { main_loop.run(); });
    // Taken now because a joined thread no longer reports its id.
    const std::thread::id main_id = main_thread.get_id();

    const std::string padding(8 * 1024 * 1024, 'x');
    std::vector<std::future<json>> answers;
    for (int n = 0; n < 3; ++n) {
        // The page's bridge writes the key and the command first.
        const std::string text = nlohmann::ordered_json{{"key", "k"}, {"command", "ws_update_document"},
                                      {"args", {{"document", {{"n", n}, {"padding", padding}}}}}}.dump();
        auto promise = std::make_shared<std::promise<json>>();
        answers.push_back(promise->get_future());
        // Runs on the loop's thread, standing in for the page's call arriving there. The text and
        // the promise are captured by value, the table and the state by reference.
        boost::asio::post(main_loop, [&, text, promise] {
            const std::optional<CallHead> head = read_call_head(text);
            // Any answer other than null makes the check after the loop fail, so this text reports
            // the fault without leaving the future unfilled.
            if (!head) return promise->set_value("the call's head was not read");
            ReplyChannel reply([promise](const json& value) { promise->set_value(value); },
                               [promise](const std::string& error) { promise->set_value(error); });
            table.dispatch(head->command, CallArguments::in_call_text(text), reply, state);
        });
        // One push at a time, so none is replaced by a newer one and all three 8 MB documents are
        // really stored.
        answers.back().wait();
    }
    for (auto& answer : answers) EXPECT_EQ(answer.get(), nullptr);
    // Stopped, not cancelled: a tick that has already fired when a cancel comes
    // arms the next one, and the loop would never run dry.
    main_loop.stop();
    // After the join, longest_stall can be read here without a race.
    main_thread.join();

    EXPECT_EQ(mirror_of(*state.bridge)["n"], 2);
    std::lock_guard lock(mutex);
    // With no recorded thread the next check would pass without proving anything.
    ASSERT_FALSE(storing_threads.empty());
    EXPECT_EQ(storing_threads.count(main_id), 0u);
    std::cout << "longest main-loop stall during three 8 MB pushes: "
              << std::chrono::duration<double, std::milli>(longest_stall).count() << " ms\n";
}

TEST(FrameScanner, SpotsAFrameOverTheLimitFromItsHeader) {
    // The largest payload a frame may announce. This exact length is accepted and one byte more is
    // refused.
    const std::uint64_t limit = 16u * 1024 * 1024;
    // Header bytes of client frames (masked), payload lengths in the three encodings.
    auto header = [](std::uint64_t length) {
        // 0x81 marks a final text frame: the high bit says it is the last fragment, the low four
        // bits give the kind.
        std::vector<std::uint8_t> bytes = {0x81};
        // Short lengths share their byte with the mask bit, so 125 is written as 0xFD. The values
        // 126 and 127 are taken as markers for the longer encodings.
        if (length < 126) {
            bytes.push_back(static_cast<std::uint8_t>(0x80 | length));
        } else if (length <= 0xFFFF) {
            // The marker 126 announces two length bytes, high byte first: 65535 is written as FF
            // FF.
            bytes.push_back(0x80 | 126);
            bytes.push_back(static_cast<std::uint8_t>(length >> 8));
            bytes.push_back(static_cast<std::uint8_t>(length));
        } else {
            bytes.push_back(0x80 | 127);
            // The marker 127 announces eight length bytes, high byte first, so the shift runs from
            // 56 down to 0.
            for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
        }
        for (int i = 0; i < 4; ++i) bytes.push_back(0xAA);  // mask
        return bytes;
    };
    struct Case {
        std::vector<std::uint64_t> lengths;  // frames sent one after another
        bool accepted;
    };
    // The lengths sit on the borders of the encodings: 125 and 126, 65535 and 65536. The refused
    // frame comes last in its case, after frames whose payloads the scanner has to step over
    // correctly to find the next header.
    const std::vector<Case> cases = {
        {{0, 5, 125}, true},
        {{126, 65535, 65536}, true},
        {{limit}, true},
        {{limit + 1}, false},
        {{3, 70000, limit + 1}, false},
        {{0xFFFFFFFFFFFFFFFFull}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> stream;
        for (std::uint64_t length : c.lengths) {
            auto bytes = header(length);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            // Larger frames are sent as a header alone, so the verdict on them can rest only on
            // the announced length. Such a frame has to be the last of its case, as the scanner
            // would take what follows for its payload.
            if (length <= 70000) stream.insert(stream.end(), length, 0x42);
        }
        // Whole, and one byte at a time: frames arrive in any split.
        FrameScanner whole(limit), bytewise(limit);
        EXPECT_EQ(whole.feed(stream.data(), stream.size()), c.accepted);
        bool accepted = true;
        // feed stands on the left of && so that each byte is fed even after a refusal. One refusal
        // keeps the result false for the rest of the stream.
        for (std::uint8_t byte : stream) accepted = bytewise.feed(&byte, 1) && accepted;
        EXPECT_EQ(accepted, c.accepted);
    }
}
