#include "core/event_gate.h"

#include <iterator>
#include <utility>

namespace vorlane {

std::optional<std::string> EventGate::admit(const std::string& event, std::string payload_text) {
    if (is_listened(event)) return payload_text;
    auto& held = held_[event];
    held.bytes += payload_text.size();
    held.payloads.push_back(std::move(payload_text));
    // A page that never listens must not make the queue grow without bound
    // (progress events arrive many times a second, an agent may send large commands).
    while (held.payloads.size() > kMaxHeldPerEvent ||
           (held.bytes > kMaxHeldBytesPerEvent && held.payloads.size() > 1)) {
        held.bytes -= held.payloads.front().size();
        held.payloads.pop_front();
    }
    return std::nullopt;
}

std::vector<std::string> EventGate::listened(const std::string& event) {
    listened_.insert(event);
    std::vector<std::string> out;
    auto it = held_.find(event);
    if (it == held_.end()) return out;
    out.assign(std::make_move_iterator(it->second.payloads.begin()),
               std::make_move_iterator(it->second.payloads.end()));
    held_.erase(it);
    return out;
}

void EventGate::page_reset() { listened_.clear(); }

std::size_t EventGate::held_count(const std::string& event) const {
    auto it = held_.find(event);
    return it == held_.end() ? 0 : it->second.payloads.size();
}

std::size_t EventGate::held_bytes(const std::string& event) const {
    auto it = held_.find(event);
    return it == held_.end() ? 0 : it->second.bytes;
}

}  // namespace vorlane
