/*
 * Follows the frame structure of a WebSocket byte stream without storing payloads, so that an
 * oversized frame is noticed from its header. The bytes may be cut anywhere: the state and the
 * remaining counts live in members, and each feed resumes where the last one stopped. Once a
 * declared length exceeds the limit, scanning stops and feed keeps returning false.
 */
#include "websocket/frame_scanner.h"

#include <algorithm>

namespace vorlane {

void FrameScanner::begin_payload() {
    if (length_ > max_) {
        over_limit_ = true;
        return;
    }
    if (masked_) {
        mask_left_ = 4;
        state_ = State::Mask;
    } else if (length_ > 0) {
        payload_left_ = length_;
        state_ = State::Payload;
    } else {
        // With no payload byte to wait for, an empty frame must be closed here.
        end_frame();
    }
}

void FrameScanner::end_frame() {
    state_ = State::Opcode;
    if (control_) return;  // control frames may stand between a message's frames
    fragmented_ = !final_;
    if (final_) message_bytes_ = 0;
}

bool FrameScanner::feed(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && !over_limit_) {
        switch (state_) {
            case State::Opcode: {
                const std::uint8_t byte = data[i++];
                final_ = (byte & 0x80) != 0;
                // This bit marks opcodes 8 to 15, among them close (8), ping (9) and pong (10).
                control_ = (byte & 0x08) != 0;
                state_ = State::Length;
                break;
            }
            case State::Length: {
                const std::uint8_t byte = data[i++];
                masked_ = (byte & 0x80) != 0;
                const unsigned length = byte & 0x7F;
                length_ = 0;
                if (length == 126) {
                    extended_left_ = 2;
                    state_ = State::ExtendedLength;
                } else if (length == 127) {
                    extended_left_ = 8;
                    state_ = State::ExtendedLength;
                } else {
                    length_ = length;
                    begin_payload();
                }
                break;
            }
            case State::ExtendedLength:
                // The extended length is big-endian: bytes 0x01, 0x00 give 1, then 256.
                length_ = (length_ << 8) | data[i++];
                if (--extended_left_ == 0) begin_payload();
                break;
            case State::Mask:
                ++i;
                if (--mask_left_ == 0) {
                    // Sent to Payload, an empty frame would be closed only when a later byte
                    // arrived.
                    if (length_ > 0) {
                        payload_left_ = length_;
                        state_ = State::Payload;
                    } else {
                        end_frame();
                    }
                }
                break;
            case State::Payload: {
                // With 10 payload bytes due and 4 at hand, 4 are skipped and 6 wait for the next
                // feed.
                const std::uint64_t step = std::min<std::uint64_t>(payload_left_, size - i);
                i += static_cast<std::size_t>(step);
                payload_left_ -= step;
                if (!control_) message_bytes_ += step;
                if (payload_left_ == 0) end_frame();
                break;
            }
        }
    }
    return !over_limit_;
}

}  // namespace vorlane
