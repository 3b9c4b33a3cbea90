// The only translation unit that includes Beast: it compiles slowly.
#include <utility>

#include "websocket/ws_server.h"

#include "core/runtime.h"
#include "websocket/frame_scanner.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;

namespace {

constexpr std::size_t kMaxMessageBytes = 64u * 1024 * 1024;
constexpr std::uint64_t kMaxFrameBytes = 16u * 1024 * 1024;
constexpr std::size_t kKeptBufferBytes = 1024 * 1024;

// One line, written whole even when several connections fail at once.
void error_line(const std::string& line) {
    std::string text = line + "\n";
    std::cerr << text << std::flush;
}

// The bytes of unfinished incoming messages held across all connections.
struct UnfinishedBudget {
    explicit UnfinishedBudget(std::size_t most) : most(most) {}
    const std::size_t most;
    std::atomic<std::size_t> used{0};
};

// The TCP socket under the WebSocket layer, with a FrameScanner on everything
// the client sends once the handshake is done: a frame that announces more than
// the frame limit, or a message that would take the unfinished messages of all
// connections past their budget, fails the read before more is taken in.
class GuardedSocket {
public:
    using executor_type = tcp::socket::executor_type;

    GuardedSocket(tcp::socket socket, std::shared_ptr<UnfinishedBudget> budget)
        : socket_(std::move(socket)), scanner_(kMaxFrameBytes), budget_(std::move(budget)) {}
    ~GuardedSocket() {
        if (budget_) budget_->used -= reserved_;
    }
    GuardedSocket(GuardedSocket&&) = default;

    // Called (on the connection's strand) when a message starts arriving (true)
    // and when it is complete (false).
    void on_message_state(std::function<void(bool)> callback) { on_message_state_ = std::move(callback); }

    executor_type get_executor() noexcept { return socket_.get_executor(); }
    tcp::socket& next_layer() noexcept { return socket_; }
    const tcp::socket& next_layer() const noexcept { return socket_; }
    void start_scanning() { scanning_ = true; }

    // Bytes the client sent right behind its handshake request, read together
    // with it: they are the start of its first frame and are handed out first.
    void put_back(std::string bytes) { pending_ = std::move(bytes); }

    template <class MutableBuffers, class ReadHandler>
    auto async_read_some(const MutableBuffers& buffers, ReadHandler&& handler) {
        return net::async_initiate<ReadHandler, void(beast::error_code, std::size_t)>(
            [this, buffers](auto&& handler) {
                using Handler = std::decay_t<decltype(handler)>;
                if (!pending_.empty()) {
                    const std::size_t taken = net::buffer_copy(buffers, net::buffer(pending_));
                    pending_.erase(0, taken);
                    beast::error_code ec;
                    if (scanning_ && !scan(buffers, taken)) ec = websocket::error::message_too_big;
                    auto executor = net::get_associated_executor(handler, socket_.get_executor());
                    net::post(executor, beast::bind_front_handler(std::move(handler), ec, taken));
                    return;
                }
                socket_.async_read_some(buffers, ScanOp<Handler, MutableBuffers>{this, buffers, std::move(handler)});
            },
            handler);
    }

    template <class ConstBuffers, class WriteHandler>
    auto async_write_some(const ConstBuffers& buffers, WriteHandler&& handler) {
        return socket_.async_write_some(buffers, std::forward<WriteHandler>(handler));
    }

private:
    template <class Handler, class Buffers>
    struct ScanOp {
        GuardedSocket* self;
        Buffers buffers;
        Handler handler;

        using executor_type = net::associated_executor_t<Handler, tcp::socket::executor_type>;
        executor_type get_executor() const noexcept {
            return net::get_associated_executor(handler, self->socket_.get_executor());
        }
        using allocator_type = net::associated_allocator_t<Handler>;
        allocator_type get_allocator() const noexcept { return net::get_associated_allocator(handler); }

        void operator()(beast::error_code ec, std::size_t received) {
            if (!ec && self->scanning_ && !self->scan(buffers, received)) ec = websocket::error::message_too_big;
            std::move(handler)(ec, received);
        }
    };

    template <class Buffers>
    bool scan(const Buffers& buffers, std::size_t received) {
        const bool was_in_message = scanner_.in_message();
        bool within_limit = true;
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers) && received > 0;
             ++it) {
            net::mutable_buffer buffer(*it);
            const std::size_t size = std::min(buffer.size(), received);
            within_limit = scanner_.feed(static_cast<const std::uint8_t*>(buffer.data()), size) && within_limit;
            received -= size;
        }
        // Keep this connection's share of the budget equal to what it holds.
        const std::size_t holding = static_cast<std::size_t>(scanner_.unfinished_bytes());
        if (holding > reserved_) {
            const std::size_t before = budget_->used.fetch_add(holding - reserved_);
            if (before + (holding - reserved_) > budget_->most) within_limit = false;
        } else {
            budget_->used -= reserved_ - holding;
        }
        reserved_ = holding;
        if (on_message_state_ && scanner_.in_message() != was_in_message) on_message_state_(scanner_.in_message());
        return within_limit;
    }

    tcp::socket socket_;
    FrameScanner scanner_;
    std::shared_ptr<UnfinishedBudget> budget_;
    std::size_t reserved_ = 0;
    std::function<void(bool)> on_message_state_;
    bool scanning_ = false;
    std::string pending_;
};

// The WebSocket layer closes a connection through this (found by argument lookup).
template <class TeardownHandler>
void async_teardown(beast::role_type role, GuardedSocket& socket, TeardownHandler&& handler) {
    websocket::async_teardown(role, socket.next_layer(), std::forward<TeardownHandler>(handler));
}

// A time limit on one step of a connection: when it passes, the socket is
// closed, which fails whatever operation is under way. Arming it again or
// disarming it makes an earlier expiry harmless.
struct Deadline {
    explicit Deadline(const tcp::socket::executor_type& executor) : timer(executor) {}
    void disarm() {
        ++generation;
        timer.cancel();
    }
    net::steady_timer timer;
    std::uint64_t generation = 0;
};

// One bridge connection. The request loop and the broadcast forwarder are two
// coroutines on the connection's strand; everything below is touched only there.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(tcp::socket socket, const BridgeLimits& limits, std::shared_ptr<UnfinishedBudget> budget,
               std::shared_ptr<std::atomic<std::size_t>> open_count)
        : ws(std::move(socket), std::move(budget)),
          limits(limits),
          open_count(std::move(open_count)),
          wake(ws.get_executor()),
          reply_turn(ws.get_executor()),
          broadcast_turn(ws.get_executor()),
          step_deadline(ws.get_executor()),
          message_deadline(ws.get_executor()) {
        touch();
    }
    ~Connection() { uncount(); }

    websocket::stream<GuardedSocket> ws;
    const BridgeLimits limits;
    std::shared_ptr<std::atomic<std::size_t>> open_count;
    // Wakes the forwarder when a broadcast arrives or the connection ends.
    net::steady_timer wake;

    // The sending half's lock, granted in the order it was asked for (tickets),
    // so a stream of broadcasts cannot keep a reply waiting. Each of the two
    // parties sleeps on its own timer until its ticket comes up.
    std::uint64_t next_ticket = 0;
    std::uint64_t serving = 0;
    net::steady_timer reply_turn;
    net::steady_timer broadcast_turn;

    // The handshake's limit, then each send's (they never overlap).
    Deadline step_deadline;
    // The limit of the incoming message under way.
    Deadline message_deadline;

    bool aborted = false;
    std::unique_ptr<BroadcastReceiver> receiver;

    // When the client last did something (connected, finished a request, sent a
    // ping, or took a broadcast); read by the server, which closes the connection
    // idle longest when full.
    std::atomic<std::chrono::steady_clock::rep> last_active{0};
    // Whether the WebSocket handshake is through; changed under the server's mutex.
    bool open = false;
    // Whether the connection still counts against the cap: one chosen to make room
    // stops counting at once, before its socket has been closed on its own strand.
    std::atomic<bool> counted{true};

    void touch() { last_active = std::chrono::steady_clock::now().time_since_epoch().count(); }
    // True for the one call that takes the connection out of the count.
    bool uncount() {
        if (!counted.exchange(false)) return false;
        --*open_count;
        return true;
    }

    void close_socket() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
    }

    // Closes the socket once `limit` has passed, unless disarmed before.
    void arm(Deadline& deadline, std::chrono::milliseconds limit) {
        const std::uint64_t generation = ++deadline.generation;
        deadline.timer.expires_after(limit);
        deadline.timer.async_wait([weak = weak_from_this(), &deadline, generation](beast::error_code ec) {
            if (ec) return;
            auto alive = weak.lock();
            if (alive && deadline.generation == generation) alive->close_socket();
        });
    }
};

awaitable<void> sleep_until_woken(net::steady_timer& timer) {
    beast::error_code ignored;
    timer.expires_at(net::steady_timer::time_point::max());
    co_await timer.async_wait(net::redirect_error(use_awaitable, ignored));
}

// Waits for the sending half's lock; false when the connection ended meanwhile.
awaitable<bool> take_turn(const std::shared_ptr<Connection>& connection, net::steady_timer& my_turn) {
    const std::uint64_t ticket = connection->next_ticket++;
    while (connection->serving != ticket) {
        co_await sleep_until_woken(my_turn);
        if (connection->aborted) co_return false;
    }
    co_return true;
}

void pass_turn(const std::shared_ptr<Connection>& connection) {
    ++connection->serving;
    connection->reply_turn.cancel();
    connection->broadcast_turn.cancel();
}

// Sends one message, already written as JSON, as one text message: the lock is
// held only while the socket takes the bytes, and for no longer than the send
// limit (a client that does not read is then cut off). A message that could not
// be written is dropped; returns false only when the send failed.
awaitable<bool> send_message(std::shared_ptr<Connection> connection, const std::optional<std::string>& text,
                             net::steady_timer& my_turn) {
    if (!text) co_return true;
    if (!co_await take_turn(connection, my_turn)) co_return false;
    beast::error_code ec;
    connection->arm(connection->step_deadline, connection->limits.send_time);
    co_await connection->ws.async_write(net::buffer(*text), net::redirect_error(use_awaitable, ec));
    connection->step_deadline.disarm();
    pass_turn(connection);
    co_return !ec;
}

// A connection whose client fell behind the broadcasts is closed with a close
// frame, so that its agent knows to reconnect and read the document afresh
// rather than go on without the changes it missed.
awaitable<void> close_behind(std::shared_ptr<Connection> connection) {
    if (!co_await take_turn(connection, connection->broadcast_turn)) co_return;
    beast::error_code ec;
    connection->arm(connection->step_deadline, connection->limits.send_time);
    co_await connection->ws.async_close(
        websocket::close_reason(websocket::close_code::try_again_later, "fell behind the document changes"),
        net::redirect_error(use_awaitable, ec));
    connection->step_deadline.disarm();
    pass_turn(connection);
    connection->close_socket();
}

// Forwards every broadcast to the client until the connection ends, a send fails,
// or the receiver fell behind: a client that stopped reading is then closed.
awaitable<void> forward_broadcasts(std::shared_ptr<Connection> connection) {
    while (!connection->aborted) {
        BroadcastReceiver::Taken taken = connection->receiver->try_receive();
        switch (taken.status) {
            case BroadcastReceiver::Status::Message:
                if (!co_await send_message(connection, taken.message->text(), connection->broadcast_turn)) co_return;
                // The client took it: one that only listens is not idle.
                connection->touch();
                break;
            case BroadcastReceiver::Status::Empty:
                co_await sleep_until_woken(connection->wake);
                break;
            case BroadcastReceiver::Status::Lagged:
                co_await close_behind(connection);
                co_return;
            case BroadcastReceiver::Status::Closed:
                co_return;
        }
    }
}

bool has_origin(const http::request<http::string_body>& request) {
    return request.find(http::field::origin) != request.end();
}

}  // namespace

struct BridgeServer::Impl {
    Impl(net::io_context& io, const BridgeLimits& limits)
        : acceptor(net::make_strand(io)),
          retry(acceptor.get_executor()),
          limits(limits),
          budget(std::make_shared<UnfinishedBudget>(limits.unfinished_message_bytes)),
          open_count(std::make_shared<std::atomic<std::size_t>>(0)) {}

    tcp::acceptor acceptor;
    net::steady_timer retry;
    const BridgeLimits limits;
    std::shared_ptr<UnfinishedBudget> budget;
    std::shared_ptr<std::atomic<std::size_t>> open_count;
    std::uint16_t port = 0;
    bool listening = false;

    std::mutex mutex;
    bool stopped = false;
    std::vector<std::weak_ptr<Connection>> connections;

    // False once the server was stopped: the connection is then closed at once.
    bool track(const std::shared_ptr<Connection>& connection) {
        std::lock_guard lock(mutex);
        if (stopped) return false;
        std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
        connections.push_back(connection);
        return true;
    }

    // Makes room for a new client in a full bridge by closing the connection whose
    // handshake began longest ago, if any is still in it: sockets that say nothing,
    // however many, must neither lock the agent out nor cost it its place. With
    // every connection open the newcomer goes in over the cap and room is made
    // once its handshake is through (opened).
    void make_room() {
        std::shared_ptr<Connection> oldest;
        {
            std::lock_guard lock(mutex);
            for (const auto& weak : connections) {
                auto connection = weak.lock();
                if (!connection || !connection->counted || connection->open) continue;
                if (!oldest || connection->last_active < oldest->last_active) oldest = std::move(connection);
            }
            if (!oldest || !oldest->uncount()) return;
        }
        close_soon(oldest);
    }

    // A connection's handshake is through. In a bridge over its cap the open
    // connection idle longest, other than this one, makes room.
    void opened(const std::shared_ptr<Connection>& newcomer) {
        std::shared_ptr<Connection> idlest;
        {
            std::lock_guard lock(mutex);
            newcomer->open = true;
            if (open_count->load() <= limits.max_connections) return;
            for (const auto& weak : connections) {
                auto connection = weak.lock();
                if (!connection || connection == newcomer || !connection->counted || !connection->open) continue;
                if (!idlest || connection->last_active < idlest->last_active) idlest = std::move(connection);
            }
            if (!idlest || !idlest->uncount()) return;
        }
        close_soon(idlest);
    }

    static void close_soon(const std::shared_ptr<Connection>& connection) {
        net::post(connection->ws.get_executor(), [connection] { connection->close_socket(); });
    }
};

WsResponse handle_request(const WsRequest& request, const WsBridge& bridge, AppHandle& app) {
    if (std::holds_alternative<ws_request::GetDocument>(request)) return ws_response::Document{bridge.get_document()};
    if (std::holds_alternative<ws_request::Ping>(request)) return ws_response::Pong{};
    const auto& command = std::get<ws_request::ExecuteCommand>(request).command;
    // Handed to the page as it came, without waiting for the editor: success means
    // only that the event was taken (delivered, or held until the page listens).
    const Result<void> emitted = capture([&] { return app.emit_unless_full("mcp:command", command); });
    if (emitted.ok()) return ws_response::CommandResult{true, std::nullopt};
    return ws_response::CommandResult{false, "Failed to emit command: " + emitted.error()};
}

namespace {

awaitable<void> handle_connection(std::shared_ptr<BridgeServer::Impl> server, std::shared_ptr<Connection> connection,
                                  std::shared_ptr<WsBridge> bridge, std::shared_ptr<AppHandle> app) {
    auto& ws = connection->ws;
    beast::error_code ec;
    // A client that connects and says nothing must not hold its descriptor for ever.
    connection->arm(connection->step_deadline, connection->limits.handshake_time);

    // The handshake. The request is read here rather than by the WebSocket layer
    // so that a page in a browser, which always sends an Origin header, can be
    // refused before the upgrade: no web page may drive the editor.
    beast::flat_buffer handshake_buffer;
    http::request<http::string_body> request;
    co_await http::async_read(ws.next_layer(), handshake_buffer, request, net::redirect_error(use_awaitable, ec));
    if (ec) {
        // One closed to make room for a newer client has nothing to report.
        if (connection->counted) error_line("WebSocket handshake failed: " + ec.message());
        connection->close_socket();
        co_return;
    }
    if (has_origin(request)) {
        http::response<http::string_body> refusal{http::status::forbidden, request.version()};
        refusal.set(http::field::connection, "close");
        refusal.prepare_payload();
        beast::error_code ignored;
        co_await http::async_write(ws.next_layer(), refusal, net::redirect_error(use_awaitable, ignored));
        error_line("WebSocket handshake failed: HTTP error: 403 Forbidden (a request with an Origin header)");
        connection->close_socket();
        co_return;
    }
    ws.read_message_max(kMaxMessageBytes);
    ws.auto_fragment(false);
    co_await ws.async_accept(request, net::redirect_error(use_awaitable, ec));
    if (ec) {
        if (connection->counted) error_line("WebSocket handshake failed: " + ec.message());
        connection->close_socket();
        co_return;
    }
    connection->step_deadline.disarm();
    connection->touch();
    server->opened(connection);
    server.reset();
    // A ping frame is the client being there, like a request.
    ws.control_callback([raw = connection.get()](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping) raw->touch();
    });
    // A message that has begun must be complete within its limit.
    ws.next_layer().on_message_state([raw = connection.get()](bool in_message) {
        if (in_message) {
            raw->arm(raw->message_deadline, raw->limits.unfinished_message_time);
        } else {
            raw->message_deadline.disarm();
        }
    });
    ws.next_layer().put_back(beast::buffers_to_string(handshake_buffer.data()));
    handshake_buffer = {};
    request = {};
    ws.next_layer().start_scanning();
    ws.text(true);

    // From here on every broadcast reaches this connection.
    std::weak_ptr<Connection> weak = connection;
    auto executor = ws.get_executor();
    connection->receiver = bridge->subscribe([weak, executor] {
        net::post(executor, [weak] {
            if (auto alive = weak.lock()) alive->wake.cancel();
        });
    });
    net::co_spawn(executor, forward_broadcasts(connection), net::detached);

    // One reply per request, sent before the next request is read, so replies
    // leave in request order.
    beast::flat_buffer message;
    for (;;) {
        message.clear();
        // A connection that once sent a large command keeps no large buffer.
        if (message.capacity() > kKeptBufferBytes) message.shrink_to_fit();
        co_await ws.async_read(message, net::redirect_error(use_awaitable, ec));
        if (ec) break;
        connection->touch();
        if (!ws.got_text()) continue;
        const std::string_view text(static_cast<const char*>(message.data().data()), message.size());
        const Result<WsRequest> reading = read_request(text);
        WsResponse reply =
            reading.ok() ? handle_request(reading.value(), *bridge, *app) : invalid_request(reading.error());
        const std::optional<std::string> reply_text = write_response(reply);
        if (!co_await send_message(connection, reply_text, connection->reply_turn)) break;
    }

    // Teardown: stop the forwarder at its next waiting point and close the socket,
    // which also ends a send it may be stuck in.
    connection->aborted = true;
    connection->wake.cancel();
    connection->broadcast_turn.cancel();
    connection->step_deadline.disarm();
    connection->message_deadline.disarm();
    connection->close_socket();
}

awaitable<void> accept_loop(std::shared_ptr<BridgeServer::Impl> server, std::shared_ptr<WsBridge> bridge,
                            std::shared_ptr<AppHandle> app) {
    auto& io = Runtime::instance().io();
    std::chrono::milliseconds retry_after{0};
    for (;;) {
        tcp::socket socket(net::make_strand(io));
        beast::error_code ec;
        co_await server->acceptor.async_accept(socket, net::redirect_error(use_awaitable, ec));
        if (!server->acceptor.is_open()) co_return;  // stopped
        if (ec) {
            error_line("Failed to accept connection: " + ec.message());
            // Out of descriptors, say: the listener stays ready, so retrying at
            // once would spin and fill the error stream. Pause, longer each time.
            retry_after = retry_after.count() == 0 ? server->limits.accept_retry_first
                                                   : std::min(retry_after * 2, server->limits.accept_retry_most);
            server->retry.expires_after(retry_after);
            co_await server->retry.async_wait(net::redirect_error(use_awaitable, ec));
            continue;
        }
        retry_after = std::chrono::milliseconds{0};
        if (server->open_count->load() >= server->limits.max_connections) server->make_room();
        // Replies are small and answered one at a time: don't hold them back
        // waiting for the client's acknowledgement of the previous one.
        socket.set_option(tcp::no_delay(true), ec);
        ++*server->open_count;
        auto connection = std::make_shared<Connection>(std::move(socket), server->limits, server->budget,
                                                       server->open_count);
        if (!server->track(connection)) {
            connection->close_socket();
            co_return;
        }
        net::co_spawn(connection->ws.get_executor(), handle_connection(server, connection, bridge, app), net::detached);
    }
}

}  // namespace

BridgeServer start_websocket_server(std::shared_ptr<WsBridge> bridge, std::shared_ptr<AppHandle> app,
                                    std::uint16_t port, BridgeLimits limits) {
    auto server = std::make_shared<BridgeServer::Impl>(Runtime::instance().io(), limits);
    beast::error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    auto& acceptor = server->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
        error_line("Failed to bind WebSocket server on port " + std::to_string(port) + ": " + ec.message());
        return BridgeServer(server);
    }
    server->port = acceptor.local_endpoint().port();
    server->listening = true;
    std::cout << "MCP WebSocket bridge listening on ws://127.0.0.1:" + std::to_string(server->port) + "\n"
              << std::flush;
    net::co_spawn(acceptor.get_executor(), accept_loop(server, std::move(bridge), std::move(app)), net::detached);
    return BridgeServer(server);
}

bool BridgeServer::listening() const { return impl_->listening; }

std::uint16_t BridgeServer::port() const { return impl_->port; }

std::size_t BridgeServer::open_connections() const { return impl_->open_count->load(); }

void BridgeServer::stop() {
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped) return;
        impl_->stopped = true;
        for (auto& weak : impl_->connections) {
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
        }
        impl_->connections.clear();
    }
    net::post(impl_->acceptor.get_executor(), [impl = impl_] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->retry.cancel();
    });
    for (auto& connection : open) {
        net::post(connection->ws.get_executor(), [connection] { connection->close_socket(); });
    }
}

}  // namespace vorlane
