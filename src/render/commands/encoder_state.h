#pragma once
// The export's shared state: admits one encoding at a time and carries the
// page's cancel request to the running one. Start-up creates the one instance
// (both flags false) and places it under the shell's managed state. The flags
// are plain sequentially consistent atomics; no lock guards them.
#include <atomic>

namespace vorlane {

struct EncoderState {
    // True from the moment an "encode_frames" call claims the encoder until its run has returned.
    std::atomic<bool> is_encoding{false};
    // Set by "cancel_encoding" while an encoding runs; cleared when the next encoding starts.
    std::atomic<bool> cancel_requested{false};
};

}  // namespace vorlane
