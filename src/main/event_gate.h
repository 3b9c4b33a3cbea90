#pragma once
// Holds native-to-page events until the page listens for them. The page starts
// later than the native side (its script bundle takes most of a second to load),
// so an event emitted before its listener is registered, "open-project-file" in
// particular, waits here instead of being lost. Once the page has listened for an
// event in its current load, later events of that name go straight through.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorlane {

class EventGate {
public:
    using Held = std::pair<std::string, nlohmann::ordered_json>;

    // An event with no listener yet keeps at most this many payloads, the newest.
    static constexpr std::size_t kMaxHeldPerEvent = 256;

    // True when the event may go to the page now; false when it was held.
    bool admit(const std::string& event, const nlohmann::ordered_json& payload);

    // The page registered a listener for the event: from now on it goes through,
    // and the held payloads of that event are returned in emission order.
    std::vector<nlohmann::ordered_json> listened(const std::string& event);

    // A new page load starts with no listeners; events still held stay held.
    void page_reset();

    bool is_listened(const std::string& event) const { return listened_.count(event) != 0; }
    std::size_t held_count(const std::string& event) const;

private:
    std::set<std::string> listened_;
    std::map<std::string, std::deque<nlohmann::ordered_json>> held_;
};

}  // namespace vorlane
