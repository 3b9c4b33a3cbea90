// The bridge server against a real WebSocket client on the loopback address.
#include <utility>

#include "app/commands.h"
#include "core/descriptor_limit.h"
#include "core/dispatch.h"
#include "render/encoder/ffmpeg.h"
#include "websocket/ws_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "export_test_support.h"

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <mutex>
#include <optional>
#include <condition_variable>

using nlohmann::json;
using namespace vorlane;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// An upper bound on waiting, not a delay: a step that finishes early returns at once, so passing
// tests don't pay for it. Client::run, raw_exchange and the polling helper below all measure
// against it.
constexpr auto kPatience = std::chrono::seconds(30);

// Records what the bridge hands to the page; can be told to fail like a window
// that has gone away.
class RecordingApp : public AppHandle {
public:
    // The event is recorded before the failure is looked at, so an emit that reports failure still
    // shows up in events(). The test of untaken commands counts on this. The lock is needed
    // because the server calls in from its own threads while the test thread reads or changes the
    // settings.
    Result<void> emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(event, payload);
        if (!failure_.empty()) return Failure{failure_};
        return {};
    }
    // The host refuses an agent's command here when the page is not listening and
    // its queue of waiting commands is full; other events still go out.
    Result<void> emit_unless_full(const std::string& event, const nlohmann::ordered_json& payload) override {
        {
            // This lock has its own scope because emit() takes the same mutex, and std::mutex
            // can't be locked twice by one thread. Holding it across the call below would
            // deadlock.
            std::lock_guard lock(mutex_);
            if (!full_.empty()) return Failure{full_};
        }
        // Reached when no refusal is set. A refused command returns earlier and is therefore never
        // recorded, unlike one that fails inside emit().
        return emit(event, payload);
    }
    // Hands out a copy made under the lock, so a test can walk through it while the server goes on
    // adding events.
    std::vector<std::pair<std::string, json>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void fail_with(std::string failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    void refuse_when_full(std::string refusal) {
        std::lock_guard lock(mutex_);
        full_ = std::move(refusal);
    }

private:
    std::mutex mutex_;
    // Payloads arrive as ordered_json and are kept as plain json, which sorts its members.
    // Comparisons in the tests therefore check content, not the order in which members were sent.
    std::vector<std::pair<std::string, json>> events_;
    // An empty string means "don't fail", and the same goes for full_ below. Tests switch a
    // failure off again by setting "".
    std::string failure_;
    std::string full_;
};

// The outcome of one read. When error is set, text may be empty or cut short, so callers look at
// error first.
struct Received {
    beast::error_code error;
    std::string text;
    bool is_text = false;
};

// A blocking WebSocket client whose every step gives up after kPatience, so a
// server that never answers fails the test instead of hanging it.
class Client {
public:
    explicit Client(std::uint16_t port) : port_(port) {}
    // Drops the TCP connection without a WebSocket close handshake, so to the server it looks like
    // a client that vanished. The overload with an error code keeps a failing close from throwing
    // out of the destructor.
    ~Client() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
    }

    // Opens the TCP connection, then performs the WebSocket handshake through run(). A false error
    // code means success, hence the ASSERT_FALSE around calls. Without an origin no Origin header
    // is sent at all, and a caller that passes response gets the server's HTTP answer even when
    // the upgrade is refused.
    beast::error_code connect(std::optional<std::string> origin = std::nullopt,
                              http::response<http::string_body>* response = nullptr) {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_), ec);
        if (ec) return ec;
        // The lambda holds its own copy of origin, because the stream keeps the decorator and
        // calls it later, while the handshake request is being built.
        ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (origin) request.set(http::field::origin, *origin);
        }));
        // Zero lifts Beast's own limit on incoming messages, which would otherwise reject the 24
        // MiB document one of the tests below broadcasts.
        ws_.read_message_max(0);
        websocket::response_type ignored_response;
        return run([&](auto done) {
            ws_.async_handshake(response ? *response : ignored_response, "127.0.0.1:" + std::to_string(port_), "/mcp",
                                done);
        });
    }

    // Connects and waits until the server answers, which also means the
    // connection already receives broadcasts.
    void connect_ready() {
        // A failing ASSERT leaves just this function, not the test that called it. These macros
        // need a function returning void, which is why read() and request() use EXPECT instead.
        ASSERT_FALSE(connect());
        ASSERT_EQ(request(R"({"type":"ping"})"), R"({"type":"pong"})");
    }

    // The buffer refers to the caller's text without copying it. That is sound because run()
    // doesn't return before the write has completed or been aborted.
    beast::error_code send(const std::string& text, bool binary = false) {
        ws_.binary(binary);
        return run([&](auto done) { ws_.async_write(net::buffer(text), done); });
    }

    // Takes exactly one whole message, joined from its fragments if there are several. Errors are
    // returned rather than reported, so tests that expect the server to hang up can use it
    // directly.
    Received receive() {
        beast::flat_buffer buffer;
        Received received;
        received.error = run([&](auto done) { ws_.async_read(buffer, done); });
        received.text = beast::buffers_to_string(buffer.data());
        received.is_text = ws_.got_text();
        return received;
    }

    std::string read() {
        Received received = receive();
        EXPECT_FALSE(received.error) << received.error.message();
        EXPECT_TRUE(received.is_text);
        return received.text;
    }

    // Takes the next incoming message as the reply. A broadcast still waiting to be read would be
    // mistaken for it, so read pending document_changed messages first. Tests also use this the
    // other way round: a pong coming back proves that nothing else was queued before it.
    std::string request(const std::string& text) {
        EXPECT_FALSE(send(text));
        return read();
    }

    // Sends a normal close frame and completes once the server has answered with its own, so
    // success shows that both sides took part.
    beast::error_code close() {
        return run([&](auto done) { ws_.async_close(websocket::close_code::normal, done); });
    }

    websocket::stream<tcp::socket>& ws() { return ws_; }

    // Runs one asynchronous step to its end, or closes the socket after kPatience.
    template <class Start>
    beast::error_code run(Start start) {
        // Stays empty until the completion handler has run, which tells "not finished in time"
        // apart from "finished without error".
        std::optional<beast::error_code> result;
        // The trailing auto&&... swallows extra arguments: reads and writes also report a byte
        // count, while handshake, close and ping report just the error code.
        start([&result](beast::error_code ec, auto&&...) { result = ec; });
        // An io_context that ran out of work counts as stopped, and run_for() would return
        // immediately without this. Each step leaves it in that state for the next one.
        io_.restart();
        io_.run_for(kPatience);
        if (!result) {
            // Closing the socket makes the pending operation finish with an error, and the second
            // run() waits for its handler. Returning earlier would leave a handler that writes to
            // result, a local variable that no longer exists.
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).close(ignored);
            io_.restart();
            io_.run();
            ADD_FAILURE() << "the server did not answer in time";
            return net::error::timed_out;
        }
        return *result;
    }

private:
    std::uint16_t port_;
    net::io_context io_;
    // Must stay declared after io_: it is built from it and has to be destroyed before it.
    websocket::stream<tcp::socket> ws_{io_};
};

// Sends raw bytes (then ends the sending side, if asked) and reads what comes
// back until the server closes.
std::string raw_exchange(std::uint16_t port, const std::string& bytes, bool end_sending = false) {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    net::write(socket, net::buffer(bytes));
    // Ends just the sending direction. The server sees the end of the stream, while its reply can
    // still be read here.
    if (end_sending) socket.shutdown(tcp::socket::shutdown_send);
    std::string reply;
    std::optional<beast::error_code> ended;
    std::array<char, 4096> chunk;
    // A std::function so that the lambda can start itself again by name. One read is outstanding
    // at a time, so all of them can share chunk. After an error no new read is started, the
    // io_context runs out of work and run_for() returns early.
    std::function<void()> read_more = [&] {
        socket.async_read_some(net::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
            reply.append(chunk.data(), n);
            if (ec) {
                ended = ec;
            } else {
                read_more();
            }
        });
    };
    read_more();
    io.run_for(kPatience);
    // Only an orderly close passes. Running out of time leaves ended empty, and a connection reset
    // gives an error other than eof; both fail here, though the bytes received so far are still
    // returned.
    EXPECT_TRUE(ended && *ended == net::error::eof) << "the server kept the connection open";
    return reply;
}

json parse(const std::string& text) { return json::parse(text); }

class BridgeServerTest : public testing::Test {
protected:
    // Port 0 lets the system pick a free one, so tests can run side by side; the real number is
    // read back from the server. If listening fails, the fatal assertion in SetUp keeps the test
    // body from running.
    void SetUp() override {
        bridge = WsBridge::create();
        app = std::make_shared<RecordingApp>();
        server.emplace(start_websocket_server(bridge, app, 0));
        ASSERT_TRUE(server->listening());
        port = server->port();
    }
    void TearDown() override { server->stop(); }

    // A push as the page makes it, through the command.
    void push(const json& document) {
        ManagedState state;
        state.bridge = bridge;
        std::promise<void> answered;
        // Either kind of answer fulfils the promise, so an error reply releases the wait below
        // too. The promise and the callbacks live on this stack frame, so the function must not
        // return before the answer has come.
        ReplyChannel reply([&](const json&) { answered.set_value(); }, [&](const std::string&) { answered.set_value(); });
        ASSERT_TRUE(commands.dispatch("ws_update_document", json{{"document", document}}, reply, state));
        answered.get_future().wait();
    }

    std::shared_ptr<WsBridge> bridge;
    std::shared_ptr<RecordingApp> app;
    std::optional<BridgeServer> server;
    std::uint16_t port = 0;
    CommandTable commands = program_commands();
};

}  // namespace

// The second request carries a member the server doesn't know and the third uses the array form of
// a request. Both are taken as plain pings, and the id isn't echoed.
TEST_F(BridgeServerTest, PingIsAnsweredWithPongByteForByte) {
    Client client(port);
    ASSERT_FALSE(client.connect());
    EXPECT_EQ(client.request(R"({"type":"ping"})"), R"({"type":"pong"})");
    EXPECT_EQ(client.request(R"({"type":"ping","id":7})"), R"({"type":"pong"})");
    EXPECT_EQ(client.request(R"(["ping"])"), R"({"type":"pong"})");
}

// Commands that wait (here "check_ffmpeg" on an FFmpeg that runs until the test
// lets it go) must not hold the threads that serve the bridge's sockets: with
// more of them running than the runtime has workers, a ping is still answered
// before any of them is let go.
TEST_F(BridgeServerTest, APingIsAnsweredWhileSlowCommandsAreStillRunning) {
    // Declared first so that it is destroyed last, after LetGo has waited for every script that
    // still polls for a file in it.
    export_test::TempFolder folder;
    const std::string started = folder / "started", release = folder / "release";
    std::filesystem::create_directory(started);
    // Each run leaves a file named after its own process id in the started folder, then loops
    // until the release file exists. The test can thus see that a command is running and decides
    // itself when it may end.
    const std::string ffmpeg = export_test::write_script(
        folder, "ffmpeg",
        "touch '" + started + "/'$$\nwhile [ ! -e '" + release + "' ]; do sleep 0.02; done\necho 'ffmpeg version 1'");
    render::encoder::set_ffmpeg_candidates({ffmpeg});

    Client client(port);
    client.connect_ready();

    std::mutex mutex;
    std::condition_variable changed;
    int answers = 0;
    // Notifies while still holding the mutex. The waiting destructor can't get past its wait until
    // the lock is released, so changed and mutex aren't destroyed while this callback is still
    // using changed.
    auto answered = [&] {
        std::lock_guard lock(mutex);
        ++answers;
        changed.notify_all();
    };
    // Twice the hardware threads, counting at least four of them. A machine with 8 gives 16 calls,
    // and one with 2, or one that reports 0, gives 8.
    const int calls = 2 * static_cast<int>(std::max(4u, std::thread::hardware_concurrency()));
    // Every call is answered before the folder goes, whatever the test's outcome.
    struct LetGo {
        std::string release;
        std::mutex& mutex;
        std::condition_variable& changed;
        int& answers;
        const int& dispatched;
        // Runs on every way out of the test, including a failed ASSERT. It waits for the calls
        // actually dispatched, not for the planned number: if the fourth dispatch fails, it waits
        // for three answers. The callbacks refer to locals of the test, which must outlive them.
        ~LetGo() {
            export_test::write_text(release, "");
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return answers == dispatched; });
            render::encoder::set_ffmpeg_candidates({});
        }
    };
    int dispatched = 0;
    LetGo let_go{release, mutex, changed, answers, dispatched};
    ManagedState state;
    for (int i = 0; i < calls; ++i) {
        ReplyChannel reply([&](const json&) { answered(); }, [&](const std::string&) { answered(); });
        ASSERT_TRUE(commands.dispatch("check_ffmpeg", json::object(), reply, state));
        ++dispatched;
    }

    ASSERT_TRUE(export_test::eventually([&] { return !std::filesystem::is_empty(started); }, 30));
    EXPECT_EQ(client.request(R"({"type":"ping"})"), R"({"type":"pong"})");
    // Declared after let_go and so released before its destructor runs. That destructor takes the
    // same mutex and would otherwise block for good.
    std::lock_guard lock(mutex);
    EXPECT_EQ(answers, 0) << "a slow command finished before the ping was answered";
}

TEST_F(BridgeServerTest, GetDocumentAnswersThePlaceholderBeforeAnyPush) {
    Client client(port);
    ASSERT_FALSE(client.connect());
    const std::string reply = client.request(R"({"type":"get_document"})");
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // It also fixes the member order: type first in the envelope, then the document's members in
    // alphabetical order.
    EXPECT_EQ(reply.rfind(R"({"type":"document","document":{"assets":[],"canvas":{"height":1080,"width":1920},)", 0),
              0u)
        << reply;
    const json document = parse(reply)["document"];
    EXPECT_EQ(document["id"], "doc-1");
    EXPECT_EQ(document["scenes"][0]["id"], "scene-1");
    // The member has to be absent altogether; one holding null would fail this check.
    EXPECT_FALSE(document.contains("globalTimeline"));
}

TEST_F(BridgeServerTest, APushReachesEveryConnectionAsTheSameDocumentChanged) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        // Held by pointer because a Client owns an io_context and can't be moved when the vector
        // grows.
        clients.push_back(std::make_unique<Client>(port));
        clients.back()->connect_ready();
    }
    // Members in another order than the mirror keeps them.
    push(parse(R"({"name":"Demo","id":"doc-7","scenes":[{"name":"S","id":"s1"}],"ratio":0.5})"));
    // The document's members come out sorted at both levels, for example id before name inside the
    // scene, while the envelope keeps type in front of document.
    const std::string expected =
        R"({"type":"document_changed","document":{"id":"doc-7","name":"Demo","ratio":0.5,"scenes":[{"id":"s1","name":"S"}]}})";
    for (auto& client : clients) EXPECT_EQ(client->read(), expected);
    // get_document answers the same document, and only to the one who asked.
    EXPECT_EQ(clients[0]->request(R"({"type":"get_document"})"),
              R"({"type":"document","document":{"id":"doc-7","name":"Demo","ratio":0.5,"scenes":[{"id":"s1","name":"S"}]}})");
    EXPECT_EQ(clients[1]->request(R"({"type":"ping"})"), R"({"type":"pong"})");
}

TEST_F(BridgeServerTest, APushBeforeAClientConnectsIsMirroredButNotAnnouncedToIt) {
    push(json{{"id", "early"}});
    Client client(port);
    client.connect_ready();  // its first message is the pong, not a document_changed
    EXPECT_EQ(client.request(R"({"type":"get_document"})"), R"({"type":"document","document":{"id":"early"}})");
}

TEST_F(BridgeServerTest, ExecuteCommandIsEmittedToThePageUnchanged) {
    Client client(port);
    ASSERT_FALSE(client.connect());
    // The commands aren't checked for meaning on the way: null, an array and a bare string are
    // passed on just like an object. A null command still counts as present, whereas a missing one
    // is an error, as a later test shows.
    const std::vector<std::string> commands = {
        R"({"type":"scene.add","scene":{"id":"s2","durationMs":3000}})",
        R"({"type":"scene.remove","sceneId":"missing"})",
        "null",
        "[1,2]",
        R"("not a command")",
    };
    for (const auto& command : commands) {
        EXPECT_EQ(client.request(R"({"type":"execute_command","command":)" + command + "}"),
                  R"({"type":"command_result","success":true,"error":null})");
    }
    // Reading the events right after the last reply works because the server emits a command
    // before it answers it.
    auto events = app->events();
    ASSERT_EQ(events.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(events[i].first, "mcp:command");
        EXPECT_EQ(events[i].second, parse(commands[i]));
    }
}

TEST_F(BridgeServerTest, ACommandThatWasNotTakenIsReportedAndTheConnectionGoesOn) {
    // A window that has gone away, and an editor that is not listening and holds as
    // many commands as it keeps: neither may be answered "success".
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { app->fail_with("the window is gone"); }, "the window is gone"},
        {[&] { app->refuse_when_full("the queue is full"); }, "the queue is full"},
    };
    Client client(port);
    ASSERT_FALSE(client.connect());
    for (const auto& [refuse, reason] : cases) {
        refuse();
        EXPECT_EQ(client.request(R"({"type":"execute_command","command":{"type":"scene.add"}})"),
                  R"({"type":"command_result","success":false,"error":"Failed to emit command: )" + reason + R"("})");
        EXPECT_EQ(client.request(R"({"type":"ping"})"), R"({"type":"pong"})");
        // Both settings are cleared so that the next case is refused for its own reason alone.
        app->fail_with("");
        app->refuse_when_full("");
    }
    // The refused one never reached the page.
    EXPECT_EQ(app->events().size(), 1u);
}

TEST_F(BridgeServerTest, RequestsThatCannotBeReadAreAnsweredWithAnErrorAndTheConnectionStaysUsable) {
    Client client(port);
    ASSERT_FALSE(client.connect());
    const std::string unknown = ", expected one of `get_document`, `execute_command`, `ping`";
    struct Case {
        std::string text;
        std::string message;
    };
    // Columns count characters from 1. In the fourth line below, `{"type":` takes 8 characters and
    // `"save_document"` 15 more, so the unknown name is reported at 23, its closing quote. For the
    // two objects in one message, the first ends at 15, a space follows, and the trailing text
    // starts at 17. Empty input is reported at column 0.
    const std::vector<Case> cases = {
        {"not json", "Invalid request: expected ident at line 1 column 2"},
        {R"({"type":"ping")", "Invalid request: EOF while parsing an object at line 1 column 14"},
        {R"({"type":"Ping"})", "Invalid request: unknown variant `Ping`" + unknown + " at line 1 column 14"},
        {R"({"type":"save_document"})",
         "Invalid request: unknown variant `save_document`" + unknown + " at line 1 column 23"},
        {R"({"id":1})", "Invalid request: missing field `type` at line 1 column 8"},
        {R"({"type":"execute_command"})", "Invalid request: missing field `command` at line 1 column 26"},
        {R"({"type":1})", "Invalid request: invalid type: integer `1`, expected variant identifier at line 1 column 9"},
        {R"({"type":"get_document","type":"ping"})", "Invalid request: duplicate field `type` at line 1 column 29"},
        {R"({"type":"ping"} {"type":"ping"})", "Invalid request: trailing characters at line 1 column 17"},
        {"", "Invalid request: EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(client.request(c.text)), (json{{"type", "error"}, {"message", c.message}})) << c.text;
        // Repeated after each bad request, so the case that breaks a connection is named in the
        // failure rather than just the next one.
        EXPECT_EQ(client.request(R"({"type":"ping"})"), R"({"type":"pong"})") << c.text;
    }
    EXPECT_TRUE(app->events().empty());
}

TEST_F(BridgeServerTest, TenRequestsSentBackToBackAreAnsweredInOrder) {
    Client client(port);
    ASSERT_FALSE(client.connect());
    const std::vector<std::pair<std::string, std::string>> exchange = {
        {R"({"type":"ping"})", "pong"},
        {R"({"type":"get_document"})", "document"},
        {"oops", "error"},
        {R"({"type":"execute_command","command":1})", "command_result"},
        {R"(["ping"])", "pong"},
        {"{}", "error"},
        {R"({"type":"execute_command","command":2})", "command_result"},
        {R"({"type":"get_document"})", "document"},
        {R"({"type":"execute_command","command":3})", "command_result"},
        {R"({"type":"ping"})", "pong"},
    };
    // All ten requests go out before the first reply is read, so the server has several waiting at
    // once. Had it answered them side by side, a quick ping could overtake a document.
    for (const auto& [request, type] : exchange) ASSERT_FALSE(client.send(request));
    for (const auto& [request, type] : exchange) EXPECT_EQ(parse(client.read())["type"], type) << request;
    auto events = app->events();
    ASSERT_EQ(events.size(), 3u);
    // The commands were the numbers 1, 2 and 3, so the event at index 0 must hold 1, and so on.
    // This checks the order in which they reached the page, apart from the order of the replies.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i].second, i + 1);
}

TEST_F(BridgeServerTest, BinaryMessagesAndPingFramesGetNoJsonReply) {
    Client client(port);
    ASSERT_FALSE(client.connect());
    int pongs = 0;
    // Beast calls this from within a read operation. The pong is therefore not counted when
    // async_ping completes but during the request() that follows, and the count is checked after
    // that.
    client.ws().control_callback([&pongs](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::pong) ++pongs;
    });
    ASSERT_FALSE(client.send(R"({"type":"ping"})", /*binary=*/true));
    ASSERT_FALSE(client.run([&](auto done) { client.ws().async_ping({}, done); }));
    // The next message is the answer to this request: nothing came for the others.
    EXPECT_EQ(client.request(R"({"type":"ping"})"), R"({"type":"pong"})");
    EXPECT_EQ(pongs, 1);
}

TEST_F(BridgeServerTest, AClosingClientLeavesTheOthersConnected) {
    Client leaving(port), staying(port);
    leaving.connect_ready();
    staying.connect_ready();
    // A clean result needs the server's close frame in return; a dropped connection would give an
    // error here.
    EXPECT_FALSE(leaving.close());  // the server answers the close frame
    push(json{{"id", "after"}});
    EXPECT_EQ(staying.read(), R"({"type":"document_changed","document":{"id":"after"}})");
}

TEST_F(BridgeServerTest, AClientThatFallsBehindIsClosedWithACloseFrameWhileTheOthersAreServed) {
    Client stalled(port), reader(port);
    stalled.connect_ready();
    reader.connect_ready();
    // A few hundred 1 MB documents: far more than the socket buffers and the
    // channel's byte budget hold.
    const std::string padding(1024 * 1024, 'x');
    const int pushes = 300;
    for (int n = 0; n < pushes; ++n) {
        push(json{{"n", n}, {"padding", padding}});
        // Reading after each push keeps this client level with the broadcasts, so the stalled
        // client is the one that falls behind. It also shows that one slow connection doesn't hold
        // up delivery to another.
        ASSERT_EQ(parse(reader.read())["document"]["n"], n);
        // Checked after every push, because the budget has to hold throughout and not just once
        // the stalled client has been dropped.
        ASSERT_LE(bridge->held_broadcast_bytes(), WsBridge::kBroadcastHeldBytes);
    }
    EXPECT_EQ(reader.request(R"({"type":"ping"})"), R"({"type":"pong"})");

    // Once it reads again it gets what was already on its way, then a close frame
    // that tells its agent to come back, instead of silently missing changes.
    int changes = 0;
    Received received;
    // Drains whatever was sent before the server gave up. The loop ends with the first read error,
    // and the checks below tell a proper close frame from a connection that was simply cut.
    for (;;) {
        received = stalled.receive();
        if (received.error) break;
        ASSERT_EQ(parse(received.text)["type"], "document_changed");
        ++changes;
    }
    EXPECT_EQ(received.error, websocket::error::closed) << received.error.message();
    EXPECT_EQ(stalled.ws().reason().code, websocket::close_code::try_again_later);
    EXPECT_LT(changes, pushes);

    push(json{{"id", "later"}});
    EXPECT_EQ(reader.read(), R"({"type":"document_changed","document":{"id":"later"}})");
    Client again(port);
    again.connect_ready();
    // A client that comes back catches up by asking for the current document; the changes it
    // missed aren't sent again.
    EXPECT_EQ(again.request(R"({"type":"get_document"})"), R"({"type":"document","document":{"id":"later"}})");
}

TEST_F(BridgeServerTest, AMessageThatCannotBeWrittenIsDroppedAndTheConnectionGoesOn) {
    Client client(port);
    client.connect_ready();
    bridge->set_document(json{{"name", "\xff"}});  // not UTF-8: cannot be written as JSON
    // Sent without reading a reply, since none is to come. The following request then has to see
    // the pong as its very next message.
    ASSERT_FALSE(client.send(R"({"type":"get_document"})"));
    EXPECT_EQ(client.request(R"({"type":"ping"})"), R"({"type":"pong"})");
}

TEST_F(BridgeServerTest, MessagesAndFramesAreLimited) {
    const std::size_t MiB = 1024 * 1024;
    // The size is that of the finished text. The opening part has 26 characters and the closing
    // quote and brace 2, so a size of 100 gets 72 fillers. A size below 28 would wrap around in
    // the unsigned subtraction.
    auto ping_of_size = [](std::size_t size) {
        std::string text = R"({"type":"ping","padding":")";
        text.append(size - text.size() - 2, 'x');
        return text + "\"}";
    };
    {
        // 20 MiB in frames of 1 MiB: within both limits.
        Client client(port);
        ASSERT_FALSE(client.connect());
        client.ws().auto_fragment(true);
        client.ws().write_buffer_bytes(MiB);
        EXPECT_EQ(client.request(ping_of_size(20 * MiB)), R"({"type":"pong"})");
    }
    struct Case {
        std::size_t message;
        std::size_t frame;  // 0: the whole message in one frame
    };
    // Each case goes over one limit by a single byte. The first is smaller than the 20 MiB
    // accepted above but comes as one frame, so it is the frame size that is refused. The second
    // is cut into small frames, which leaves the size of the whole message as the reason.
    for (const Case c : {Case{16 * MiB + 1, 0}, Case{64 * MiB + 1, MiB}}) {
        Client client(port);
        ASSERT_FALSE(client.connect());
        client.ws().auto_fragment(c.frame != 0);
        if (c.frame) client.ws().write_buffer_bytes(c.frame);
        client.send(ping_of_size(c.message));  // may fail already: the server stops reading
        EXPECT_TRUE(client.receive().error) << "message " << c.message << ", frame " << c.frame;
    }
}

TEST_F(BridgeServerTest, HandshakesWithAnOriginHeaderAreRefusedWith403) {
    testing::internal::CaptureStderr();
    Client browser(port);
    http::response<http::string_body> response;
    EXPECT_TRUE(browser.connect("http://evil.example", &response));
    EXPECT_EQ(response.result(), http::status::forbidden);
    // The same refusal for an Origin header whose value is the word null: what counts is that the
    // header is there, not what it says.
    const std::string raw = raw_exchange(port,
                                         "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
                                         "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                         "Sec-WebSocket-Version: 13\r\nOrigin: null\r\n\r\n");
    EXPECT_EQ(raw.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << raw;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("WebSocket handshake failed: "), std::string::npos) << errors;
    // Without the header the same client is welcome.
    Client agent(port);
    agent.connect_ready();
}

TEST_F(BridgeServerTest, PlainHttpRequestsAreRefused) {
    testing::internal::CaptureStderr();
    // The sending side stays open, so the server has to end the connection by itself; raw_exchange
    // fails if it doesn't.
    const std::string raw = raw_exchange(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string garbage = raw_exchange(port, "hello\r\n\r\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(raw.find("HTTP/1.1 101"), std::string::npos) << raw;
    EXPECT_EQ(garbage.find("HTTP/1.1 101"), std::string::npos) << garbage;
    std::size_t lines = 0;
    // Each search starts one character after the previous hit, so every occurrence is counted
    // once. Two refused connections must give two lines, neither silence nor repeats.
    for (std::size_t at = errors.find("WebSocket handshake failed: "); at != std::string::npos;
         at = errors.find("WebSocket handshake failed: ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << errors;
}

TEST_F(BridgeServerTest, AClientCutOffAtAnyPointEndsOnlyItsOwnConnection) {
    const std::string handshake =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const std::string request = R"({"type":"ping"})";
    // 0x81 marks a final text frame. The second byte joins the mask bit 0x80 with the length, here
    // 15, giving 0x8F; this short form works for lengths below 126. The four zero bytes are the
    // mask, and since masking is an XOR the payload stays readable.
    std::string frame = {'\x81', static_cast<char>(0x80 | request.size()), 0, 0, 0, 0};  // masked with zeros
    const std::string bytes = handshake + frame + request;

    Client watcher(port);
    watcher.connect_ready();
    testing::internal::CaptureStderr();
    // Runs from nothing sent up to and including the complete exchange. A cut at handshake.size()
    // is a finished handshake without a frame, so from there on a 101 reply is expected, and the
    // pong just at the very last cut.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const std::string reply = raw_exchange(port, bytes.substr(0, cut), /*end_sending=*/true);
        if (cut >= handshake.size()) {
            EXPECT_EQ(reply.rfind("HTTP/1.1 101", 0), 0u) << cut;
        }
        if (cut == bytes.size()) {
            EXPECT_NE(reply.find(R"({"type":"pong"})"), std::string::npos);
        }
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t at = errors.find("WebSocket handshake failed: "); at != std::string::npos;
         at = errors.find("WebSocket handshake failed: ", at + 1)) {
        ++lines;
    }
    // The cuts 0 to handshake.size() - 1 leave the handshake incomplete, which makes
    // handshake.size() of them. Cut 0, a client that connects and says nothing, gets its line too.
    EXPECT_EQ(lines, handshake.size());  // one for each cut inside the handshake
    push(json{{"id", "still here"}});
    EXPECT_EQ(watcher.read(), R"({"type":"document_changed","document":{"id":"still here"}})");
}

TEST_F(BridgeServerTest, OnlyTheIpv4LoopbackAddressIsBound) {
    net::io_context io;
    tcp::socket socket(io);
    beast::error_code ec;
    // The overload with an error code turns the refusal into a value to check instead of an
    // exception.
    socket.connect(tcp::endpoint(net::ip::make_address("::1"), port), ec);
    EXPECT_TRUE(ec);
}

TEST(BridgeServer, ASecondServerOnTheSamePortReportsTheBindFailure) {
    auto bridge = WsBridge::create();
    auto app = std::make_shared<RecordingApp>();
    testing::internal::CaptureStdout();
    BridgeServer first = start_websocket_server(bridge, app, 0);
    // The capture has to be collected before the next one starts, since googletest allows a single
    // capture of each stream at a time.
    const std::string announced = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first.listening());
    EXPECT_EQ(announced, "MCP WebSocket bridge listening on ws://127.0.0.1:" + std::to_string(first.port()) + "\n");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    BridgeServer second = start_websocket_server(bridge, app, first.port());
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(second.listening());
    // A server that failed to bind reports port 0, so its port must not be used without checking
    // listening() first.
    EXPECT_EQ(second.port(), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "Failed to bind WebSocket server on port " + std::to_string(first.port()) +
                          ": Address already in use\n");

    // The first goes on serving, and the command still answers the fixed port.
    Client client(first.port());
    client.connect_ready();
    ManagedState state;
    std::promise<json> port;
    ReplyChannel reply([&](const json& value) { port.set_value(value); }, [&](const std::string&) {});
    program_commands().dispatch("ws_get_port", json::object(), reply, state);
    EXPECT_EQ(port.get_future().get(), 9847);
    first.stop();
}

// ---- Limits: what no client may make the server hold ---------------------------

namespace {

using namespace std::chrono_literals;

// A masked client frame header (the mask is zeros, so the payload goes as is).
std::string frame_header(std::uint64_t length, bool final = true) {
    // 0x81 is a complete text message. 0x01 is a text frame with more to follow, which leaves the
    // message open until a later final frame.
    std::string bytes(1, static_cast<char>(final ? 0x81 : 0x01));
    // The length takes the shortest of three forms, with the high byte first in the longer ones.
    // 100 fits in the second byte, 0x80 | 100 = 0xE4. 921600 is above 0xFFFF, so the marker 127 is
    // followed by eight bytes: 00 00 00 00 00 0E 10 00. Lengths from 126 to 65535 use the marker
    // 126 and two bytes.
    if (length < 126) {
        bytes += static_cast<char>(0x80 | length);
    } else if (length <= 0xFFFF) {
        bytes += static_cast<char>(0x80 | 126);
        bytes += static_cast<char>(length >> 8);
        bytes += static_cast<char>(length);
    } else {
        bytes += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(length >> shift);
    }
    return bytes + std::string(4, '\0');
}

// May fail part way when the server has already given up on the connection.
beast::error_code send_raw(Client& client, const std::string& bytes) {
    // Writes to the TCP socket underneath the WebSocket stream, which lets a test send headers
    // without their payload or fragments without an end. The stream knows nothing of these bytes
    // but can still read the server's replies.
    beast::error_code ec;
    net::write(beast::get_lowest_layer(client.ws()), net::buffer(bytes), ec);
    return ec;
}

// The size covers the whole request, so the result can be given straight to frame_header() by its
// length and cut anywhere by the caller.
std::string ping_of_size(std::size_t size) {
    std::string text = R"({"type":"ping","padding":")";
    text.append(size - text.size() - 2, 'x');
    return text + "\"}";
}

// Waits (boundedly) until the condition holds; false when it never did.
template <class Condition>
bool eventually(Condition condition) {
    // The condition is tested before the clock, so it is tried at least once and one that already
    // holds costs no sleep. Use this for counts such as open_connections(), which the server's
    // threads change a little after the client sees the effect.
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A running server with limits of the test's choosing, stopped when it goes out of scope. Tests
// declare it before their clients, so the clients are destroyed while the server is still running.
class LimitedServer {
public:
    explicit LimitedServer(BridgeLimits limits)
        : bridge(WsBridge::create()),
          app(std::make_shared<RecordingApp>()),
          server(start_websocket_server(bridge, app, 0, limits)) {}
    ~LimitedServer() { server.stop(); }
    std::uint16_t port() const { return server.port(); }

    // The order of these three members matters: the server is started from the bridge and the app,
    // so both must already have been built.
    std::shared_ptr<WsBridge> bridge;
    std::shared_ptr<RecordingApp> app;
    BridgeServer server;
};

// Counts the entries of a Linux directory that lists the process's open descriptors. Reading the
// directory takes a descriptor as well, so the result is one higher than the number open before
// and after the call.
std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

}  // namespace

TEST(BridgeLimits, AHandshakeThatNeverCompletesIsCutOff) {
    BridgeLimits limits;
    limits.handshake_time = 200ms;
    LimitedServer server(limits);
    testing::internal::CaptureStderr();
    // The raw_exchange call returns when the server closes the connection, so getting past this
    // line with no failure already shows the cut-off at work.
    raw_exchange(server.port(), "");                            // says nothing at all
    raw_exchange(server.port(), "GET / HTTP/1.1\r\nHost: x\r\n");  // stops half way
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("WebSocket handshake failed: "), std::string::npos) << errors;
    EXPECT_TRUE(eventually([&] { return server.server.open_connections() == 0; }));
}

TEST(BridgeLimits, AnUnfinishedMessageIsCutOffWhileIdleConnectionsStay) {
    BridgeLimits limits;
    limits.unfinished_message_time = 200ms;
    LimitedServer server(limits);
    Client idle(server.port()), slow(server.port()), fragments(server.port());
    idle.connect_ready();
    slow.connect_ready();
    fragments.connect_ready();
    // The header promises 100 bytes and 10 follow, so the frame itself stays incomplete. The
    // fragment sent next is the other kind of unfinished message: its 4 bytes all arrive, but the
    // final frame doesn't.
    send_raw(slow, frame_header(100) + std::string(10, 'x'));  // 90 bytes never come
    // A first fragment whose message never ends.
    send_raw(fragments, frame_header(4, /*final=*/false) + "{\"ty");
    EXPECT_TRUE(slow.receive().error);
    EXPECT_TRUE(fragments.receive().error);
    // Long past the limit, a connection that sent whole messages is still served.
    EXPECT_EQ(idle.request(R"({"type":"ping"})"), R"({"type":"pong"})");
}

TEST(BridgeLimits, UnfinishedMessagesAreBoundedInBytesAcrossConnections) {
    const std::size_t KiB = 1024;
    BridgeLimits limits;
    // Room for one request of 900 KiB but not for two: together they would hold about 1800 KiB
    // against a budget of 1024.
    limits.unfinished_message_bytes = 1024 * KiB;
    LimitedServer server(limits);
    Client first(server.port()), second(server.port());
    first.connect_ready();
    second.connect_ready();
    const std::string request = ping_of_size(900 * KiB);
    ASSERT_FALSE(send_raw(first, frame_header(request.size()) + request.substr(0, request.size() - 1)));
    // The budget is shared, so it matters whose bytes are counted first. Without the pause the
    // second client's part could be taken in ahead and the first would lose its connection
    // instead.
    std::this_thread::sleep_for(300ms);  // let the server take in the first one's part
    send_raw(second, frame_header(request.size()) + request.substr(0, request.size() - 1));
    // The second would take the two past the budget: its connection goes.
    EXPECT_TRUE(second.receive().error);
    // The first finishes its message and is answered; afterwards a new one fits.
    ASSERT_FALSE(send_raw(first, request.substr(request.size() - 1)));
    EXPECT_EQ(first.read(), R"({"type":"pong"})");
    Client third(server.port());
    third.connect_ready();
    // As large as the first request, so it fits only if the bytes of both earlier messages have
    // been given back to the budget.
    EXPECT_EQ(third.request(request), R"({"type":"pong"})");
}

TEST(BridgeLimits, AFullBridgeMakesRoomByClosingTheConnectionIdleLongest) {
    BridgeLimits limits;
    limits.max_connections = 3;
    LimitedServer server(limits);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(server.port()));
        clients.back()->connect_ready();
    }
    // The first connected first but asked something since: the second is idlest.
    std::this_thread::sleep_for(5ms);
    // With this request the order from idlest to most recent becomes second, third, first. Had the
    // server gone by the time of connecting instead, the first client would be the one closed.
    EXPECT_EQ(clients[0]->request(R"({"type":"ping"})"), R"({"type":"pong"})");
    Client newcomer(server.port());
    newcomer.connect_ready();
    EXPECT_EQ(newcomer.request(R"({"type":"ping"})"), R"({"type":"pong"})");
    EXPECT_TRUE(clients[1]->receive().error);
    EXPECT_EQ(clients[0]->request(R"({"type":"ping"})"), R"({"type":"pong"})");
    EXPECT_EQ(clients[2]->request(R"({"type":"ping"})"), R"({"type":"pong"})");
    // Polled because the closed connection and the newcomer may be counted together for a moment.
    EXPECT_TRUE(eventually([&] { return server.server.open_connections() == 3; }));
}

TEST(BridgeLimits, SixtyFourIdleClientsDoNotLockTheAgentOut) {
    LimitedServer server(BridgeLimits{});
    // Ties the loop below to the default: if the cap is ever changed, this fails first and says
    // why, rather than the later checks on a bridge that isn't full.
    ASSERT_EQ(BridgeLimits{}.max_connections, 64u);
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<Client>(server.port()));
        idle.back()->connect_ready();
    }
    ASSERT_EQ(server.server.open_connections(), 64u);
    Client agent(server.port());
    agent.connect_ready();
    // The first 19 characters run up to and including the comma, so this can't match a
    // document_changed message, which goes on with an underscore at that place.
    EXPECT_EQ(agent.request(R"({"type":"get_document"})").substr(0, 19), R"({"type":"document",)");
    EXPECT_TRUE(idle.front()->receive().error);
    EXPECT_LE(server.server.open_connections(), 64u);
}

namespace {

// Pushes a document as the page does, through the command, and waits for its answer.
void push_document(LimitedServer& server, const json& document) {
    // The counterpart of the fixture's push() for a LimitedServer, needing nothing but the bridge
    // in its state. It returns after either kind of answer, so a failed command shows up as a
    // missing broadcast in the calling test.
    ManagedState state;
    state.bridge = server.bridge;
    std::promise<void> answered;
    ReplyChannel reply([&](const json&) { answered.set_value(); }, [&](const std::string&) { answered.set_value(); });
    program_commands().dispatch("ws_update_document", json{{"document", document}}, reply, state);
    answered.get_future().wait();
}

}  // namespace

TEST(BridgeLimits, BareConnectionsNeverTakeThePlaceOfAnAgentThatOnlyListens) {
    BridgeLimits limits;
    // Twice 30 seconds, far longer than the rounds should take. Otherwise the handshake limit
    // could remove the bare sockets, and the test would no longer show who is chosen when the
    // bridge is full.
    limits.handshake_time = 2 * kPatience;  // the bare sockets stay for the whole test
    LimitedServer server(limits);
    const std::size_t cap = limits.max_connections;
    ASSERT_EQ(cap, 64u);
    Client agent(server.port());
    agent.connect_ready();  // from here on it only listens
    net::io_context io;
    std::vector<tcp::socket> bare;
    for (int round = 0; round < 3; ++round) {
        // A full bridge's worth of sockets that never start their handshake.
        for (std::size_t i = 0; i < cap; ++i) {
            // The sockets are kept until the test ends, because destroying one closes it and would
            // free a place. With the agent the first round already makes 65 connections for 64
            // places, and two more rounds of 64 follow.
            bare.emplace_back(io);
            beast::error_code ignored;
            bare.back().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()), ignored);
        }
        ASSERT_TRUE(eventually([&] { return server.server.open_connections() == cap; }));
        push_document(server, {{"round", round}});
        // Receiving the round's document proves that the agent kept its connection; a closed one
        // would return an error here.
        const Received changed = agent.receive();
        ASSERT_FALSE(changed.error) << changed.error.message();
        EXPECT_EQ(parse(changed.text)["document"]["round"], round);
    }
    EXPECT_LE(server.server.open_connections(), cap);
}

TEST(BridgeLimits, TakingBroadcastsIsNotIdleness) {
    BridgeLimits limits;
    limits.max_connections = 2;
    LimitedServer server(limits);
    Client listener(server.port()), stalled(server.port());
    listener.connect_ready();  // asked something first, then only listens
    stalled.connect_ready();   // asked something later, then stops reading
    // A document larger than the sockets' buffers: the listener takes it whole,
    // the stalled client's copy stays under way.
    push_document(server, {{"padding", std::string(24 * 1024 * 1024, 'x')}});
    // The whole document has been read, so the send to the listener can finish and count as
    // activity. By requests alone the listener would be the idlest, having asked before the
    // stalled client did.
    ASSERT_FALSE(listener.receive().error);
    std::this_thread::sleep_for(100ms);  // the server sees the send end

    Client newcomer(server.port());
    newcomer.connect_ready();
    ASSERT_TRUE(eventually([&] { return server.server.open_connections() == 2; }));
    EXPECT_EQ(listener.request(R"({"type":"ping"})"), R"({"type":"pong"})");
    bool stalled_closed = false;
    // Messages that were already under way may be delivered before the error, so up to three reads
    // are allowed. Each is bounded by kPatience.
    for (int n = 0; n < 3 && !stalled_closed; ++n) stalled_closed = static_cast<bool>(stalled.receive().error);
    EXPECT_TRUE(stalled_closed);
}

TEST(BridgeLimits, AClientThatDoesNotReadIsCutOffAfterTheSendLimit) {
    BridgeLimits limits;
    // Short enough that a blocked send runs out while the loop below is still pushing.
    limits.send_time = 300ms;
    LimitedServer server(limits);
    Client stalled(server.port()), reader(server.port());
    stalled.connect_ready();
    reader.connect_ready();
    const std::string padding(1024 * 1024, 'x');
    ManagedState state;
    state.bridge = server.bridge;
    const CommandTable commands = program_commands();
    // Push until the stalled client's socket is full and its send runs out of time.
    for (int n = 0; n < 300 && server.server.open_connections() > 1; ++n) {
        // A fresh promise for each push, as one can be fulfilled just once. Waiting for it and
        // then reading on the other client keeps the reader from being cut off as well.
        std::promise<void> answered;
        ReplyChannel reply([&](const json&) { answered.set_value(); }, [&](const std::string&) { answered.set_value(); });
        commands.dispatch("ws_update_document", json{{"document", {{"n", n}, {"padding", padding}}}}, reply, state);
        answered.get_future().wait();
        ASSERT_EQ(parse(reader.read())["document"]["n"], n);
        // Spreads the pushes over time, so that the 300 ms limit can pass within a few of them
        // once the stalled client's send is stuck.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(eventually([&] { return server.server.open_connections() == 1; }));
    EXPECT_EQ(reader.request(R"({"type":"ping"})"), R"({"type":"pong"})");
}

TEST(BridgeLimits, AFailedAcceptIsRetriedAfterAPauseNotAtOnce) {
    BridgeLimits limits;
    limits.accept_retry_most = 200ms;
    LimitedServer server(limits);
    // Sockets made while descriptors are still to be had; they connect once the
    // process has none left, so the server's accepts fail.
    net::io_context io;
    std::vector<tcp::socket> sockets;
    // Opened now because creating a socket takes a descriptor too. Connecting one later needs no
    // further descriptor on this side.
    for (int i = 0; i < 8; ++i) sockets.emplace_back(io).open(tcp::v4());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // Since the count includes the directory handle, which is closed again by now, this is two
    // above the number really open. The limit caps descriptor numbers, so eight waiting
    // connections are more than the remaining room can take.
    tight.rlim_cur = open_descriptors() + 1;
    testing::internal::CaptureStderr();
    // Only the soft limit is lowered. The hard one stays as it was, which lets the process raise
    // the soft one again without special rights.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (auto& socket : sockets) {
        beast::error_code ignored;
        // The system completes these connections in the listening queue, whether or not the server
        // manages to accept them.
        socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()), ignored);
    }
    std::this_thread::sleep_for(1s);
    // Restored before anything else, since the agent below and the rest of the process need
    // descriptors again.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t at = errors.find("Failed to accept connection: "); at != std::string::npos;
         at = errors.find("Failed to accept connection: ", at + 1)) {
        ++lines;
    }
    EXPECT_GE(lines, 1u) << errors.substr(0, 200);
    // At pauses of 200 ms, one second has room for about five failures; the bound of 20 leaves
    // slack for shorter pauses at the start.
    EXPECT_LE(lines, 20u);  // a spinning loop writes thousands in a second
    // With descriptors to be had again, the server goes on accepting.
    Client agent(server.port());
    agent.connect_ready();
}

TEST(BridgeLimits, AThousandIdleConnectionsHoldNoMoreThanTheCap) {
    // Both ends of each connection live in this process: 1000 client sockets plus the server's own
    // can exceed a usual soft limit.
    const Result<void> raised = raise_descriptor_limit();
    ASSERT_TRUE(raised.ok()) << raised.error();
    BridgeLimits limits;
    limits.handshake_time = 500ms;
    LimitedServer server(limits);
    net::io_context io;
    std::vector<tcp::socket> idle;
    std::size_t most = 0;
    for (int i = 0; i < 1000; ++i) {
        idle.emplace_back(io);
        beast::error_code ignored;
        idle.back().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()), ignored);
        // Sampled after every connect, so the highest count seen is compared with the cap rather
        // than just the final one.
        most = std::max(most, server.server.open_connections());
    }
    EXPECT_LE(most, limits.max_connections);
    // The process still has descriptors for its own work...
    std::vector<std::FILE*> files;
    for (int i = 0; i < 100; ++i) files.push_back(std::fopen("/dev/null", "r"));
    for (std::FILE* file : files) {
        // A null pointer means that the open failed, for instance for want of descriptors. All
        // files are opened before the first is closed, so the hundred are needed at the same time.
        EXPECT_NE(file, nullptr);
        if (file) std::fclose(file);
    }
    // ... and once the idle ones are cut off, an agent is served again.
    ASSERT_TRUE(eventually([&] { return server.server.open_connections() == 0; }));
    Client agent(server.port());
    agent.connect_ready();
    // The client ends are kept until here, so the count dropped to zero because the server closed
    // its side, not because the clients left.
    idle.clear();
}

TEST(DescriptorLimit, StartUpRaisesTheSoftLimitToTheHardOne) {
    const Result<void> raised = raise_descriptor_limit();
    ASSERT_TRUE(raised.ok()) << raised.error();
    const DescriptorLimit limit = descriptor_limit();
    // The two are read back from the process after the call, so equality shows that the change
    // took effect and not just that it reported success.
    EXPECT_EQ(limit.soft, limit.hard);
}
