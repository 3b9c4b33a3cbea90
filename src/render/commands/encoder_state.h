#pragma once
// The export's shared state: admits one encoding at a time and carries the
// page's cancel request to the running one. Start-up creates the one instance
// and places it under the shell's managed state.
//
// Claiming the encoder and recording a cancel are each one step under one
// mutex, and every claim gets a ticket of its own: a cancel that lands right
// after a claim reaches that encoding, and a cancel meant for an encoding that
// is ending never reaches the one after it.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace vorlane {

class EncoderState {
public:
    // Claims the encoder for the job; nullopt while another encoding holds it.
    // A claim starts without a cancel request, unless one for this job came
    // before it.
    std::optional<std::uint64_t> claim(const std::string& job_id);
    // Frees the encoder if the ticket still holds it.
    void release(std::uint64_t ticket);
    // Records a cancel request for the running encoding; with a job id, only
    // when that job's encoding runs. Answers whether an encoding was stopped.
    // A request for a job that has not claimed the encoder yet is kept for its
    // claim: the page may ask to stop a job whose start is still on its way.
    bool request_cancel(const std::optional<std::string>& job_id = std::nullopt);
    // Whether the encoding of this ticket has been asked to stop.
    bool cancel_requested(std::uint64_t ticket) const;

    bool is_encoding() const;
    // Whether the current (or, when idle, the last) encoding was asked to stop.
    bool cancel_requested() const;

private:
    mutable std::mutex mutex_;
    bool encoding_ = false;
    bool cancel_ = false;
    std::uint64_t ticket_ = 0;
    std::string job_id_;
    // Jobs asked to stop before they claimed the encoder, the latest last.
    std::deque<std::string> stopped_early_;
};

}  // namespace vorlane
