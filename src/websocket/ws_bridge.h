#pragma once
// The agent bridge's shared state: the mirror of the document open in the editor
// and the broadcast channel that announces every change of it to all bridge
// connections. One per process, created at start-up and shared by the
// "ws_update_document" command and the bridge server:
//
//     auto bridge = vorlane::WsBridge::create();
//     state.bridge = bridge;                                   // for the command
//     vorlane::start_websocket_server(bridge, app);            // in the setup hook
#include "websocket/broadcast.h"
#include "websocket/ws_protocol.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

namespace vorlane {

class WsBridge {
public:
    // The capacity asked of the broadcast channel; it keeps the last 128.
    static constexpr std::size_t kBroadcastCapacity = 100;
    // ... and of those no more than this many bytes: a connection that stops
    // reading must not make the process keep every document pushed meanwhile.
    static constexpr std::size_t kBroadcastHeldBytes = 64u * 1024 * 1024;

    // Holds the placeholder document until the editor's first push.
    WsBridge();
    static std::shared_ptr<WsBridge> create();

    // The mirror as it is now. The value is never changed in place (a push
    // replaces it whole), so sharing it is as good as a copy and keeps the lock
    // short however large the document is.
    SharedDocument get_document() const;

    // Replaces the mirror with `document` (any JSON value) and announces it with
    // "document_changed". The document is written as JSON once, here, and that
    // text is all that is kept. The announcement is sent under the same lock, so
    // every connection sees the pushes in the order the mirror took them. Never
    // waits for a connection.
    void set_document(const nlohmann::json& document);

    // The bytes the broadcast channel holds for connections that are behind.
    std::size_t held_broadcast_bytes() const { return tx_.held_bytes(); }

    // A receiver of every message broadcast from now on (one per connection).
    std::unique_ptr<BroadcastReceiver> subscribe(std::function<void()> on_message = {});

private:
    // Held only to swap the document pointer and to hand a message to the
    // channel, neither of which waits, so a plain mutex serves the worker threads.
    mutable std::mutex mutex_;
    SharedDocument document_;
    BroadcastChannel tx_;
};

// The document the mirror holds before the editor's first push.
nlohmann::json placeholder_document();

}  // namespace vorlane
