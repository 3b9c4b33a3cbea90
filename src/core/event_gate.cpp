/*
 * Decides, under one mutex, whether an event's payload may go out or waits in a queue for its
 * name. admit checks listened_ and otherwise adds to held_ within the count and byte limits.
 * listened marks the name and takes what waited in one locked step, so no payload can slip into
 * the queue in between. Delivery is left to the callers.
 */
#include "core/event_gate.h"

#include <iterator>
#include <utility>

namespace vorlane {

EventGate::Admitted EventGate::admit(const std::string& event, std::string& payload_text, WhenFull when_full) {
    std::lock_guard lock(mutex_);
    if (listened_.count(event) != 0) return Admitted::now;
    auto& held = held_[event];
    // A page that never listens must not make the queue grow without bound
    // (progress events arrive many times a second, an agent may send large commands).
    // A lone payload over the byte budget still waits: it is all there is.
    const bool full = !held.payloads.empty() && (held.payloads.size() >= kMaxHeldPerEvent ||
                                                 held.bytes + payload_text.size() > kMaxHeldBytesPerEvent);
    // Returns before anything is moved, so the caller still has its text.
    if (full && when_full == WhenFull::refuse) return Admitted::refused;
    // Counted before the move, which leaves the size unspecified.
    held.bytes += payload_text.size();
    held.payloads.push_back(std::move(payload_text));
    // With 10 MB waiting, a new 7 MB payload makes 17, over the 16 MB limit, so the older one
    // goes.
    while (held.payloads.size() > kMaxHeldPerEvent ||
           (held.bytes > kMaxHeldBytesPerEvent && held.payloads.size() > 1)) {
        held.bytes -= held.payloads.front().size();
        held.payloads.pop_front();
    }
    return Admitted::held;
}

std::optional<std::string> EventGate::admit(const std::string& event, std::string payload_text) {
    // The text is moved from just when held, so here it is intact; drop_oldest never refuses.
    if (admit(event, payload_text, WhenFull::drop_oldest) == Admitted::now) return payload_text;
    return std::nullopt;
}

bool EventGate::is_listened(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return listened_.count(event) != 0;
}

std::vector<std::string> EventGate::listened(const std::string& event) {
    std::lock_guard lock(mutex_);
    listened_.insert(event);
    std::vector<std::string> out;
    auto it = held_.find(event);
    if (it == held_.end()) return out;
    out.assign(std::make_move_iterator(it->second.payloads.begin()),
               std::make_move_iterator(it->second.payloads.end()));
    held_.erase(it);
    return out;
}

void EventGate::unlistened(const std::string& event) {
    std::lock_guard lock(mutex_);
    listened_.erase(event);
}

void EventGate::page_reset() {
    std::lock_guard lock(mutex_);
    listened_.clear();
}

std::size_t EventGate::held_count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(event);
    return it == held_.end() ? 0 : it->second.payloads.size();
}

std::size_t EventGate::held_bytes(const std::string& event) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(event);
    return it == held_.end() ? 0 : it->second.bytes;
}

}  // namespace vorlane
