// Prints figures for the agent bridge over the loopback address: "ping" round
// trips per second, "get_document" answer times for 1 MB and 10 MB documents, and
// the time for one "ws_update_document" of 1 MB to reach ten connected clients.
#include <utility>

#include "app/commands.h"
#include "core/app_handle.h"
#include "core/dispatch.h"
#include "websocket/ws_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

using nlohmann::json;
using namespace vorlane;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Stands in for the host application: emitted events are dropped and a default Result is handed
// back, so the figures hold no cost for a window.
class QuietApp : public AppHandle {
public:
    vorlane::Result<void> emit(const std::string&, const nlohmann::ordered_json&) override { return {}; }
};

// A blocking client with one connection. The constructor connects and does the WebSocket
// handshake, so a constructed Client can send at once; a failure in any step throws.
class Client {
public:
    explicit Client(std::uint16_t port) : ws_(io_) {
        beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // Turns off Nagle's algorithm, which could hold back small messages such as the ping and
        // distort the round-trip times.
        beast::get_lowest_layer(ws_).set_option(tcp::no_delay(true));
        // Zero lifts Beast's limit on incoming message size, so a large document reply is not
        // refused.
        ws_.read_message_max(0);
        ws_.handshake("127.0.0.1", "/");
    }
    void send(const std::string& text) { ws_.write(net::buffer(text)); }
    // Blocks until one complete message has arrived, however many frames it was split into, and
    // returns a copy of it.
    std::string read() {
        beast::flat_buffer buffer;
        ws_.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
    std::string request(const std::string& text) {
        send(text);
        return read();
    }
    // The reply to "get_document", past any "document_changed" that comes first.
    std::string get_document() {
        send(R"({"type":"get_document"})");
        for (;;) {
            std::string message = read();
            // A prefix test: the closing quote and comma after "document" keep "document_changed"
            // from matching. It relies on the reply being compact JSON with "type" as its first
            // key; with another layout the loop would go on waiting.
            if (message.rfind(R"({"type":"document",)", 0) == 0) return message;
        }
    }

private:
    // Declared before the stream, which is built on it and must be destroyed first.
    net::io_context io_;
    websocket::stream<tcp::socket> ws_;
};

// A document shaped like the editor's, grown with elements to about `bytes`.
json document_of_size(std::size_t bytes) {
    json document = {{"version", 0},
                     {"id", "doc-bench"},
                     {"name", "Benchmark"},
                     {"canvas", {{"width", 1920}, {"height", 1080}}},
                     {"assets", json::array()},
                     {"tokens", {{"colors", json::array()}, {"fonts", json::array()}}},
                     {"globalTimeline", {{"audioTracks", json::array()}, {"markers", json::array()}}}};
    json elements = json::array();
    const json element = {
        {"type", "text"},
        {"name", "Headline"},
        {"text", "Launch day: everything you need to know"},
        {"transform", {{"x", 120.5}, {"y", 64}, {"width", 640}, {"height", 96}, {"rotation", 0}}},
        {"timing", {{"startMs", 0}, {"durationMs", 4000}}},
        {"animations",
         json::array({{{"id", "anim"},
                       {"property", "opacity"},
                       {"keyframes", json::array({{{"id", "k1"}, {"timeMs", 0}, {"value", 0}},
                                                  {{"id", "k2"}, {"timeMs", 400}, {"value", 1}}})},
                       {"easing", {{"type", "preset"}, {"preset", "ease-out"}}}}})},
        {"effects", json::array()},
        {"visible", true}};
    // The measured dump lacks the "id" given to each copy and the comma between elements; the 24
    // bytes allow for them.
    const std::size_t element_bytes = element.dump().size() + 24;
    // Stops at the first count whose estimated size reaches the target, so the result is rounded
    // up to a whole element; a target of 0 gives an empty list.
    for (std::size_t i = 0; i * element_bytes < bytes; ++i) {
        json copy = element;
        copy["id"] = "el_" + std::to_string(i);
        elements.push_back(std::move(copy));
    }
    document["scenes"] = json::array({{{"id", "scene-1"},
                                       {"name", "Scene 1"},
                                       {"durationMs", 5000},
                                       {"background", {{"color", "#1a1a2e"}}},
                                       {"elements", std::move(elements)}}});
    return document;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends one ping at a time and waits for its answer, so the figure is the inverse of latency, not
// the throughput of parallel requests. The warm-up trips run before the clock starts and are not
// counted.
void bench_ping(std::uint16_t port) {
    Client client(port);
    const int warmup = 200, rounds = 20000;
    for (int i = 0; i < warmup; ++i) client.request(R"({"type":"ping"})");
    const auto start = Clock::now();
    int done = 0;
    // At most five seconds, whatever the machine.
    while (done < rounds && ms_since(start) < 5000) {
        client.request(R"({"type":"ping"})");
        ++done;
    }
    // Divides by the time really taken, so the rate holds whether the round count or the time
    // limit ended the loop: 10000 trips in 5 s print as 2000 round trips/s.
    const double seconds = ms_since(start) / 1000;
    std::printf("ping: %d round trips in %.2f s = %.0f round trips/s\n", done, seconds, done / seconds);
}

// Takes two samples per push on a new connection, one for each kind of request. The client is
// destroyed at the end of the pass, which closes its socket before the next push.
void bench_get_document(std::uint16_t port, WsBridge& bridge, std::size_t bytes, const char* label, int rounds) {
    const json document = document_of_size(bytes);
    std::size_t reply_bytes = 0;
    // The first request after a push writes the document as JSON; later ones
    // reuse that text until the next push. The push is made while nobody is
    // connected, so no broadcast has written it before the first request.
    std::vector<double> first, again;
    for (int i = 0; i < rounds; ++i) {
        bridge.set_document(document);
        Client client(port);
        // An answered ping shows that the server is already serving this connection, so connection
        // set-up stays out of the first sample.
        client.request(R"({"type":"ping"})");
        auto start = Clock::now();
        reply_bytes = client.get_document().size();
        first.push_back(ms_since(start));
        start = Clock::now();
        client.get_document();
        again.push_back(ms_since(start));
    }
    std::sort(first.begin(), first.end());
    std::sort(again.begin(), again.end());
    // After sorting, the front is the best time and the middle index the median: index 10 of 20
    // rounds, index 2 of 5.
    std::printf("get_document %s (reply %.2f MB): first after a push median %.2f ms (best %.2f), "
                "repeated median %.2f ms (best %.2f), over %d pushes\n",
                label, reply_bytes / 1e6, first[first.size() / 2], first.front(), again[again.size() / 2],
                again.front(), rounds);
}

// Measures a push from dispatch until the command has answered and every client has read one
// message. The command runs in this process against the bridge that the server was started with,
// so its broadcast reaches these connections.
void bench_push_to_clients(std::uint16_t port, const std::shared_ptr<WsBridge>& bridge, int clients_count) {
    const CommandTable commands = program_commands();
    ManagedState state;
    state.bridge = bridge;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < clients_count; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        clients.back()->request(R"({"type":"ping"})");  // subscribed from here on
    }
    const int rounds = 30;
    std::vector<json> documents;
    // Built ahead of the timed loop, so making the documents costs the samples nothing; the
    // differing names make each push a real change.
    for (int round = 0; round < rounds; ++round) {
        json document = document_of_size(1000 * 1000);
        document["name"] = "Round " + std::to_string(round);
        documents.push_back(std::move(document));
    }
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::future<void>> received;
        // One place per client plus one for this thread: with ten clients, eleven arrivals open
        // the barrier.
        std::barrier ready(clients_count + 1);
        for (auto& client : clients) {
            // The thread borrows the barrier and the client by reference; both outlive it because
            // the futures are waited for within the same round.
            received.push_back(std::async(std::launch::async, [&ready, &client] {
                ready.arrive_and_wait();
                client->read();
            }));
        }
        // The arguments as the host hands them over, already read from the page's JSON.
        json arguments = {{"document", documents[round]}};
        ready.arrive_and_wait();
        // The clock starts once the reader threads exist and have reached the barrier, so thread
        // creation is not measured.
        const auto start = Clock::now();
        std::promise<void> answered;
        // Success and failure both fulfil the promise, so the wait below ends with either answer.
        ReplyChannel reply([&](const json&) { answered.set_value(); }, [&](const std::string&) { answered.set_value(); });
        commands.dispatch("ws_update_document", std::move(arguments), reply, state);
        answered.get_future().wait();
        for (auto& future : received) future.wait();
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    // Nearest-rank percentile, rounded up and turned into a zero-based index: for 30 samples (2850
    // + 99) / 100 - 1 = 28, the second slowest. The min keeps the index inside the list.
    const std::size_t p95 = std::min(times.size() - 1, (times.size() * 95 + 99) / 100 - 1);
    std::printf("ws_update_document of 1 MB to %d clients: median %.2f ms, 95th percentile %.2f ms, best %.2f ms "
                "over %d pushes\n",
                clients_count, times[times.size() / 2], times[p95], times.front(), rounds);
}

}  // namespace

int main() {
    auto bridge = WsBridge::create();
    // Port 0 lets the system pick a free port, so the benchmark does not collide with a running
    // editor; the clients ask the server which one it got.
    BridgeServer server = start_websocket_server(bridge, std::make_shared<QuietApp>(), 0);
    if (!server.listening()) return 1;
    bench_ping(server.port());
    bench_get_document(server.port(), *bridge, 1000 * 1000, "1 MB", 20);
    bench_get_document(server.port(), *bridge, 10 * 1000 * 1000, "10 MB", 5);
    bench_push_to_clients(server.port(), bridge, 10);
    server.stop();
    return 0;
}
