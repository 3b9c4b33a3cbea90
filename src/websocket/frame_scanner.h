#pragma once
// Watches the bytes a client sends after the WebSocket handshake and spots a frame
// whose header announces a payload above the limit, before that payload is read.
// The WebSocket layer itself only bounds whole messages.
#include <cstddef>
#include <cstdint>

namespace vorlane {

class FrameScanner {
public:
    explicit FrameScanner(std::uint64_t max_frame_payload) : max_(max_frame_payload) {}

    // Feeds the next bytes received, in order and in any split. Returns false once
    // a frame over the limit has been announced (and from then on).
    bool feed(const std::uint8_t* data, std::size_t size);

private:
    enum class State { Opcode, Length, ExtendedLength, Mask, Payload };

    void begin_payload();

    std::uint64_t max_;
    State state_ = State::Opcode;
    bool masked_ = false;
    bool over_limit_ = false;
    unsigned extended_left_ = 0;
    unsigned mask_left_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t payload_left_ = 0;
};

}  // namespace vorlane
