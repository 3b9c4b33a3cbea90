#pragma once
// A bounded broadcast channel of bridge messages: every receiver gets each message
// sent after it subscribed, once and in order. The channel keeps only the last
// `capacity()` messages, and of those no more than its byte budget, and never
// waits for a slow receiver; a receiver that falls further behind has lost
// messages and is told so when it next takes one.
#include "websocket/ws_protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorlane {

// One broadcast message, written as JSON once when it is made and shared by every
// receiver (the text is what all connections send), released once all have
// taken it.
class Broadcast {
public:
    explicit Broadcast(const WsResponse& response) : text_(write_response(response)) {}
    // Empty when the message cannot be written (see write_response).
    const std::optional<std::string>& text() const { return text_; }
    std::size_t size() const { return text_ ? text_->size() : 0; }

private:
    std::optional<std::string> text_;
};

using BroadcastMessage = std::shared_ptr<const Broadcast>;

class BroadcastReceiver;

class BroadcastChannel {
public:
    // The capacity is raised to the next power of two (100 keeps the last 128).
    // The messages that some receiver has not taken yet are held up to
    // `max_held_bytes` in all: past that the oldest go, and whoever had not taken
    // them has fallen behind. The newest message is always kept.
    BroadcastChannel(std::size_t requested_capacity, std::size_t max_held_bytes);
    ~BroadcastChannel();  // receivers then find the channel closed
    BroadcastChannel(const BroadcastChannel&) = delete;
    BroadcastChannel& operator=(const BroadcastChannel&) = delete;

    std::size_t capacity() const;
    // The bytes of the messages held now for receivers that have not taken them.
    std::size_t held_bytes() const;

    // Never waits. Returns false, discarding the message, when nobody is subscribed.
    bool send(BroadcastMessage message);

    // A receiver of everything sent from now on. `on_message` is called on the
    // sending thread after each send (and when the channel closes); it must not
    // block or touch the channel: it is meant to wake whoever waits on the receiver.
    std::unique_ptr<BroadcastReceiver> subscribe(std::function<void()> on_message = {});

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

class BroadcastReceiver {
public:
    enum class Status { Message, Empty, Lagged, Closed };
    struct Taken {
        Status status = Status::Empty;
        BroadcastMessage message;  // set for Status::Message
        std::uint64_t missed = 0;  // set for Status::Lagged
    };

    BroadcastReceiver(std::shared_ptr<BroadcastChannel::Shared> shared, std::uint64_t next, std::uint64_t id);
    ~BroadcastReceiver();
    BroadcastReceiver(const BroadcastReceiver&) = delete;
    BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

    // The next message, or why there is none. After Lagged the receiver goes on
    // from the oldest message the channel still holds.
    Taken try_receive();

private:
    std::shared_ptr<BroadcastChannel::Shared> shared_;
    std::uint64_t next_;
    std::uint64_t id_;
};

}  // namespace vorlane
