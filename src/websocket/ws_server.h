#pragma once
// The agent bridge's WebSocket server on the IPv4 loopback address. A local agent
// tool server connects as a client, reads the document mirror, pings, and sends
// editor commands that reach the page as "mcp:command" events; every push of the
// document reaches every connection as "document_changed".
#include "main/app_handle.h"
#include "websocket/bridge_port.h"
#include "websocket/ws_bridge.h"
#include "websocket/ws_protocol.h"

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
    // Closes the listener and every open connection.
    void stop();

private:
    std::shared_ptr<Impl> impl_;
};

// Binds 127.0.0.1:`port` at once and serves connections on the runtime's worker
// threads (Runtime::instance()). Writes "MCP WebSocket bridge listening on
// ws://127.0.0.1:{port}" to standard output once it listens, or "Failed to bind
// WebSocket server on port {port}: {reason}" to standard error; in that case the
// program simply goes on without the bridge.
BridgeServer start_websocket_server(std::shared_ptr<WsBridge> bridge, std::shared_ptr<AppHandle> app,
                                    std::uint16_t port = BRIDGE_PORT);

// One request to its one reply. Only "get_document" touches the mirror, and only
// for as long as it takes to share it.
WsResponse handle_request(const WsRequest& request, const WsBridge& bridge, AppHandle& app);

}  // namespace vorlane
