#include "main/event_gate.h"

namespace vorlane {

bool EventGate::admit(const std::string& event, const nlohmann::ordered_json& payload) {
    if (is_listened(event)) return true;
    auto& queue = held_[event];
    queue.push_back(payload);
    // A page that never listens must not make the queue grow without bound
    // (progress events arrive many times a second).
    while (queue.size() > kMaxHeldPerEvent) queue.pop_front();
    return false;
}

std::vector<nlohmann::ordered_json> EventGate::listened(const std::string& event) {
    listened_.insert(event);
    std::vector<nlohmann::ordered_json> out;
    auto it = held_.find(event);
    if (it == held_.end()) return out;
    out.assign(std::make_move_iterator(it->second.begin()), std::make_move_iterator(it->second.end()));
    held_.erase(it);
    return out;
}

void EventGate::page_reset() { listened_.clear(); }

std::size_t EventGate::held_count(const std::string& event) const {
    auto it = held_.find(event);
    return it == held_.end() ? 0 : it->second.size();
}

}  // namespace vorlane
