#pragma once
// Watches the bytes a client sends after the WebSocket handshake: spots a frame
// whose header announces a payload above the limit before that payload is read
// (the WebSocket layer itself only bounds whole messages), and tells whether a
// message is under way and how much of it has arrived, so that the server can
// bound the time and the memory that unfinished messages take.
#include <cstddef>
#include <cstdint>

namespace vorlane {

class FrameScanner {
public:
    explicit FrameScanner(std::uint64_t max_frame_payload) : max_(max_frame_payload) {}

    // Feeds the next bytes received, in order and in any split. Returns false once
    // a frame over the limit has been announced (and from then on).
    bool feed(const std::uint8_t* data, std::size_t size);

    // True from the first byte of a frame until the message it belongs to is
    // complete (a control frame counts while its own bytes arrive).
    bool in_message() const { return state_ != State::Opcode || fragmented_; }
    // Payload bytes received so far of the data message under way; 0 between messages.
    std::uint64_t unfinished_bytes() const { return message_bytes_; }

private:
    enum class State { Opcode, Length, ExtendedLength, Mask, Payload };

    void begin_payload();
    void end_frame();

    std::uint64_t max_;
    State state_ = State::Opcode;
    bool masked_ = false;
    bool over_limit_ = false;
    bool final_ = false;
    bool control_ = false;
    bool fragmented_ = false;  // a data message whose last frame has not come yet
    unsigned extended_left_ = 0;
    unsigned mask_left_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t payload_left_ = 0;
    std::uint64_t message_bytes_ = 0;
};

}  // namespace vorlane
