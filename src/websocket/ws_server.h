#pragma once
// The agent bridge's WebSocket server on the IPv4 loopback address. A local agent
// tool server connects as a client, reads the document mirror, pings, and sends
// editor commands that reach the page as "mcp:command" events; every push of the
// document reaches every connection as "document_changed".
#include "core/app_handle.h"
#include "websocket/bridge_port.h"
#include "websocket/ws_bridge.h"
#include "websocket/ws_protocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorlane {

// A handle on a started server. Dropping it leaves the server running (the
// program starts it once and never stops it); tests and benchmarks stop it.
class BridgeServer {
public:
    struct Impl;
    explicit BridgeServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    bool listening() const;
    // The bound port (the one asked for, or the system's pick for port 0); 0 when
    // binding failed.
    std::uint16_t port() const;
    // Connections open now (handshaking ones included).
    std::size_t open_connections() const;
    // Closes the listener and every open connection.
    void stop();

private:
    std::shared_ptr<Impl> impl_;
};

// What the server allows its clients, so that no client, however it behaves,
// can make the process hold unbounded memory or descriptors or stall the others.
struct BridgeLimits {
    // Connections at most (handshaking ones included). A client beyond that takes
    // the place of the connection whose handshake began longest ago, if one is
    // still handshaking: a client that has not yet finished its handshake never
    // costs one that has its place. With every connection open, the newcomer is
    // let in to make its handshake (one over the cap for that long), and only once
    // it is through is the connection idle longest closed (no request, no ping and
    // no broadcast taken since it connected or since its last one), so an agent that
    // only listens to the document's changes is not taken for idle.
    std::size_t max_connections = 64;
    // From accepting the connection to the end of the WebSocket handshake: short,
    // as a local agent's handshake takes a moment and a silent socket holds a place.
    std::chrono::milliseconds handshake_time{2'000};
    // For one message (or the close frame) to be taken by the client's socket; a
    // client that does not read for that long is disconnected.
    std::chrono::milliseconds send_time{30'000};
    // From the first byte of an incoming message to its last.
    std::chrono::milliseconds unfinished_message_time{30'000};
    // The received parts of unfinished incoming messages, across all connections;
    // the connection whose message would pass it is disconnected.
    std::size_t unfinished_message_bytes = 96u * 1024 * 1024;
    // The pause after a failed accept (it doubles while accepting keeps failing).
    std::chrono::milliseconds accept_retry_first{10};
    std::chrono::milliseconds accept_retry_most{1'000};
};

// Binds 127.0.0.1:`port` at once and serves connections on the runtime's worker
// threads (Runtime::instance()). Writes "MCP WebSocket bridge listening on
// ws://127.0.0.1:{port}" to standard output once it listens, or "Failed to bind
// WebSocket server on port {port}: {reason}" to standard error; in that case the
// program simply goes on without the bridge.
BridgeServer start_websocket_server(std::shared_ptr<WsBridge> bridge, std::shared_ptr<AppHandle> app,
                                    std::uint16_t port = BRIDGE_PORT, BridgeLimits limits = {});

// One request to its one reply. Only "get_document" touches the mirror, and only
// for as long as it takes to share it.
WsResponse handle_request(const WsRequest& request, const WsBridge& bridge, AppHandle& app);

}  // namespace vorlane
