#include "websocket/broadcast.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vorlane {

struct BroadcastChannel::Shared {
    struct Slot {
        BroadcastMessage message;   // empty once every receiver took it, or evicted
        std::size_t bytes = 0;
        std::size_t remaining = 0;  // receivers that have not taken it yet
    };

    std::mutex mutex;
    std::vector<Slot> slots;
    std::size_t max_held_bytes = 0;
    std::size_t held_bytes = 0;
    std::uint64_t head = 0;  // the oldest sequence number a receiver may still take
    std::uint64_t tail = 0;  // sequence number of the next message
    bool closed = false;
    std::uint64_t next_receiver_id = 0;
    std::map<std::uint64_t, std::function<void()>> receivers;

    Slot& slot(std::uint64_t sequence) { return slots[sequence & (slots.size() - 1)]; }

    // Lets go of a slot's message; the caller drops the returned reference after
    // the lock, since it may hold a large document.
    BroadcastMessage release(Slot& slot) {
        if (slot.message) held_bytes -= slot.bytes;
        slot.bytes = 0;
        slot.remaining = 0;
        return std::exchange(slot.message, nullptr);
    }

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

BroadcastChannel::BroadcastChannel(std::size_t requested_capacity, std::size_t max_held_bytes)
    : shared_(std::make_shared<Shared>()) {
    shared_->slots.resize(round_up_to_power_of_two(std::max<std::size_t>(1, requested_capacity)));
    shared_->max_held_bytes = max_held_bytes;
}

BroadcastChannel::~BroadcastChannel() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->notify_all();
}

std::size_t BroadcastChannel::capacity() const { return shared_->slots.size(); }

std::size_t BroadcastChannel::held_bytes() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->held_bytes;
}

bool BroadcastChannel::send(BroadcastMessage message) {
    std::vector<BroadcastMessage> evicted;  // released after the lock
    std::lock_guard lock(shared_->mutex);
    Shared& s = *shared_;
    if (s.receivers.empty()) return false;
    // Dropping the oldest messages is what makes a receiver that has not taken
    // them yet fall behind; the sender itself never waits.
    if (s.tail - s.head == s.slots.size()) evicted.push_back(s.release(s.slot(s.head++)));
    const std::size_t bytes = message->size();
    auto& slot = s.slot(s.tail);
    slot.message = std::move(message);
    slot.bytes = bytes;
    slot.remaining = s.receivers.size();
    s.held_bytes += bytes;
    ++s.tail;
    while (s.held_bytes > s.max_held_bytes && s.tail - s.head > 1) evicted.push_back(s.release(s.slot(s.head++)));
    s.notify_all();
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
    std::vector<BroadcastMessage> released;
    std::lock_guard lock(shared_->mutex);
    auto& s = *shared_;
    s.receivers.erase(id_);
    // Let go of the messages this receiver will never take.
    for (std::uint64_t sequence = std::max(next_, s.head); sequence < s.tail; ++sequence) {
        auto& slot = s.slot(sequence);
        if (slot.message && --slot.remaining == 0) released.push_back(s.release(slot));
    }
}

BroadcastReceiver::Taken BroadcastReceiver::try_receive() {
    BroadcastMessage released;
    std::lock_guard lock(shared_->mutex);
    auto& s = *shared_;
    if (next_ < s.head) {
        const std::uint64_t missed = s.head - next_;
        next_ = s.head;
        return {Status::Lagged, nullptr, missed};
    }
    if (next_ == s.tail) return {s.closed ? Status::Closed : Status::Empty, nullptr, 0};
    auto& slot = s.slot(next_++);
    BroadcastMessage message = slot.message;
    if (--slot.remaining == 0) released = s.release(slot);
    return {Status::Message, std::move(message), 0};
}

}  // namespace vorlane
