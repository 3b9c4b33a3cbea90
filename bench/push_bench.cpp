// Prints what a document push ("ws_update_document") costs the thread that takes
// the page's calls in (the window's main loop), for 1 MB and 8 MB documents: the
// longest stall a 1 ms watchdog on that loop sees while pushes are handed on as
// the host does it (the call's head read there, the rest where the command runs),
// the time until the push is stored, and for comparison what reading the whole call
// and storing it on that loop would cost.
#include <utility>

#include "app/commands.h"
#include "core/call_text.h"
#include "core/dispatch.h"
#include "websocket/ws_bridge.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

using nlohmann::json;
using namespace vorlane;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// A document of about `bytes` bytes of JSON, shaped like an editor's: scenes of elements.
json document_of_size(std::size_t bytes, int n) {
    json elements = json::array();
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        json element = {{"id", "el_" + std::to_string(i)}, {"type", "text"}, {"x", i % 1920}, {"y", i % 1080},
                        {"width", 320.5},  {"height", 80},   {"rotation", 0},  {"opacity", 1},
                        {"text", "Title " + std::to_string(i)},
                        {"animations", json::array({{{"property", "opacity"}, {"from", 0}, {"to", 1}, {"durationMs", 400}}})}};
        size += element.dump().size() + 1;
        elements.push_back(std::move(element));
    }
    return {{"n", n}, {"scenes", json::array({{{"id", "scene-1"}, {"elements", std::move(elements)}}})}};
}

void measure(std::size_t bytes, const char* label) {
    const CommandTable table = program_commands();
    ManagedState state;
    state.bridge = WsBridge::create();
    constexpr int kPushes = 5;
    std::vector<std::string> texts;
    for (int n = 0; n < kPushes; ++n) {
        // In the page bridge's order: key, command, then the arguments.
        texts.push_back(nlohmann::ordered_json{{"key", "k"}, {"command", "ws_update_document"},
                                               {"args", {{"document", document_of_size(bytes, n)}}}}
                            .dump());
    }

    // Before: the whole call read on the loop and the push stored there.
    const auto before_start = Clock::now();
    {
        json call = parse_call_text(texts[0]);
        state.bridge->set_document(call["args"]["document"]);
    }
    const double before = ms(Clock::now() - before_start);

    boost::asio::io_context loop;
    auto work = boost::asio::make_work_guard(loop);
    boost::asio::steady_timer tick(loop);
    auto last_tick = Clock::now();
    Clock::duration longest{};
    std::function<void()> watch = [&] {
        tick.expires_after(std::chrono::milliseconds(1));
        tick.async_wait([&](boost::system::error_code ec) {
            if (ec) return;
            const auto now = Clock::now();
            longest = std::max(longest, now - last_tick);
            last_tick = now;
            watch();
        });
    };
    watch();
    std::thread main_loop([&] { loop.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    longest = {};

    Clock::duration on_loop{}, to_stored{};
    for (int n = 0; n < kPushes; ++n) {
        std::promise<void> stored;
        const auto start = Clock::now();
        boost::asio::post(loop, [&, n] {
            const auto taken = Clock::now();
            std::string text = texts[n];  // the host's own copy of the page's text
            const std::optional<CallHead> head = read_call_head(text);
            ReplyChannel reply([&](const nlohmann::ordered_json&) { stored.set_value(); },
                               [&](const std::string&) { stored.set_value(); });
            table.dispatch(head->command, CallArguments::in_call_text(std::move(text)), reply, state);
            on_loop += Clock::now() - taken;
        });
        stored.get_future().wait();
        to_stored += Clock::now() - start;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stopped, not cancelled: a tick that has already fired when a cancel comes
    // arms the next one, and the loop would never run dry.
    loop.stop();
    main_loop.join();

    std::printf("%s push (%zu bytes of call text):\n", label, texts[0].size());
    std::printf("  main loop, longest stall during %d pushes: %.2f ms (watchdog period 1 ms)\n", kPushes, ms(longest));
    std::printf("  main loop, per push (head read and hand-over): %.2f ms\n", ms(on_loop) / kPushes);
    std::printf("  push to stored and announced, off the main loop: %.1f ms\n", ms(to_stored) / kPushes);
    std::printf("  for comparison, the whole call read and stored on the main loop: %.1f ms\n", before);
    std::fflush(stdout);
}

}  // namespace

int main() {
    measure(1024 * 1024, "1 MB");
    measure(8 * 1024 * 1024, "8 MB");
    return 0;
}
