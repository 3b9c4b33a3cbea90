#include "render/commands/encoder_state.h"

#include <algorithm>

namespace vorlane {

namespace {

// Early requests kept at most; a job's start follows its cancel closely.
constexpr std::size_t kMaxEarlyCancels = 16;

}  // namespace

std::optional<std::uint64_t> EncoderState::claim(const std::string& job_id) {
    std::lock_guard lock(mutex_);
    if (encoding_) return std::nullopt;
    encoding_ = true;
    auto early = std::find(stopped_early_.begin(), stopped_early_.end(), job_id);
    cancel_ = early != stopped_early_.end();
    if (cancel_) stopped_early_.erase(early);
    job_id_ = job_id;
    return ++ticket_;
}

void EncoderState::release(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    if (encoding_ && ticket == ticket_) encoding_ = false;
}

bool EncoderState::request_cancel(const std::optional<std::string>& job_id) {
    std::lock_guard lock(mutex_);
    if (encoding_ && (!job_id || *job_id == job_id_)) {
        cancel_ = true;
        return true;
    }
    // A job that ended already never claims again; one still on its way finds the request.
    if (job_id && !(job_id_ == *job_id && ticket_ > 0)) {
        stopped_early_.push_back(*job_id);
        if (stopped_early_.size() > kMaxEarlyCancels) stopped_early_.pop_front();
    }
    return false;
}

bool EncoderState::cancel_requested(std::uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    return ticket == ticket_ && cancel_;
}

bool EncoderState::is_encoding() const {
    std::lock_guard lock(mutex_);
    return encoding_;
}

bool EncoderState::cancel_requested() const {
    std::lock_guard lock(mutex_);
    return cancel_;
}

}  // namespace vorlane
