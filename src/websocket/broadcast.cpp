#include "websocket/broadcast.h"

#include <map>
#include <utility>
#include <mutex>
#include <vector>

namespace vorlane {

const std::optional<std::string>& Broadcast::text() const {
    std::call_once(written_, [this] { text_ = write_response(response_); });
    return text_;
}

struct BroadcastChannel::Shared {
    struct Slot {
        std::uint64_t sequence = 0;
        BroadcastMessage message;
        std::size_t remaining = 0;  // receivers that have not taken it yet
    };

    std::mutex mutex;
    std::vector<Slot> slots;
    std::uint64_t tail = 0;  // sequence number of the next message
    bool closed = false;
    std::uint64_t next_receiver_id = 0;
    std::map<std::uint64_t, std::function<void()>> receivers;

    Slot& slot(std::uint64_t sequence) { return slots[sequence & (slots.size() - 1)]; }

    void notify_all() {
        for (auto& [id, on_message] : receivers) {
            if (on_message) on_message();
        }
    }
};

namespace {

std::size_t round_up_to_power_of_two(std::size_t n) {
    std::size_t capacity = 1;
    while (capacity < n) capacity <<= 1;
    return capacity;
}

}  // namespace

BroadcastChannel::BroadcastChannel(std::size_t requested_capacity) : shared_(std::make_shared<Shared>()) {
    shared_->slots.resize(round_up_to_power_of_two(std::max<std::size_t>(1, requested_capacity)));
}

BroadcastChannel::~BroadcastChannel() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->notify_all();
}

std::size_t BroadcastChannel::capacity() const { return shared_->slots.size(); }

bool BroadcastChannel::send(BroadcastMessage message) {
    BroadcastMessage overwritten;  // released after the lock: it may hold a large document
    std::lock_guard lock(shared_->mutex);
    if (shared_->receivers.empty()) return false;
    // Overwriting the oldest slot is what makes a receiver that has not taken it
    // yet fall behind; the sender itself never waits.
    auto& slot = shared_->slot(shared_->tail);
    slot.sequence = shared_->tail;
    overwritten = std::exchange(slot.message, std::move(message));
    slot.remaining = shared_->receivers.size();
    ++shared_->tail;
    shared_->notify_all();
    return true;
}

std::unique_ptr<BroadcastReceiver> BroadcastChannel::subscribe(std::function<void()> on_message) {
    std::lock_guard lock(shared_->mutex);
    const std::uint64_t id = shared_->next_receiver_id++;
    shared_->receivers.emplace(id, std::move(on_message));
    return std::make_unique<BroadcastReceiver>(shared_, shared_->tail, id);
}

BroadcastReceiver::BroadcastReceiver(std::shared_ptr<BroadcastChannel::Shared> shared, std::uint64_t next,
                                     std::uint64_t id)
    : shared_(std::move(shared)), next_(next), id_(id) {}

BroadcastReceiver::~BroadcastReceiver() {
    std::lock_guard lock(shared_->mutex);
    shared_->receivers.erase(id_);
    // Let go of the messages this receiver will never take.
    for (std::uint64_t sequence = next_; sequence < shared_->tail; ++sequence) {
        auto& slot = shared_->slot(sequence);
        if (slot.sequence == sequence && slot.remaining > 0 && --slot.remaining == 0) slot.message.reset();
    }
}

BroadcastReceiver::Taken BroadcastReceiver::try_receive() {
    std::lock_guard lock(shared_->mutex);
    if (next_ == shared_->tail) return {shared_->closed ? Status::Closed : Status::Empty, nullptr, 0};
    auto& slot = shared_->slot(next_);
    if (slot.sequence != next_) {
        const std::uint64_t oldest = shared_->tail - shared_->slots.size();
        const std::uint64_t missed = oldest - next_;
        next_ = oldest;
        return {Status::Lagged, nullptr, missed};
    }
    BroadcastMessage message = slot.message;
    if (--slot.remaining == 0) slot.message.reset();
    ++next_;
    return {Status::Message, std::move(message), 0};
}

}  // namespace vorlane
