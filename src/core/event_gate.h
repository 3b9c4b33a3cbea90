#pragma once
// Holds native-to-page events until the page listens for them. The page starts
// later than the native side (its script bundle takes most of a second to load),
// so an event emitted before its listener is registered ("open-project-file", an
// agent's "mcp:command") waits here instead of being lost. Once the page has
// listened for an event (and not dropped its last listener since), later events
// of that name go straight through. Held payloads are kept as the JSON text they are delivered
// as, and bounded in count and in bytes, per event name. Safe to use from any thread.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorlane {

class EventGate {
public:
    // An event with no listener yet keeps at most this many payloads, the newest...
    static constexpr std::size_t kMaxHeldPerEvent = 256;
    // ... and at most this many bytes of them (the newest payload always stays).
    static constexpr std::size_t kMaxHeldBytesPerEvent = 16u * 1024 * 1024;

    // What a full queue does with one more payload: push out the oldest waiting one
    // (progress reports, where only the newest matter), or refuse the new one and
    // leave the queue as it was (an agent's command, whose sender is told whether
    // it was taken and must not be told "success" for one that is then dropped).
    enum class WhenFull { drop_oldest, refuse };
    enum class Admitted { now, held, refused };

    // Whether the event may go to the page now, was held, or was refused; when held,
    // the payload text was moved into the queue.
    Admitted admit(const std::string& event, std::string& payload_text, WhenFull when_full);

    // The payload's text when the event may go to the page now; empty when it was held.
    std::optional<std::string> admit(const std::string& event, std::string payload_text);

    // The page registered a listener for the event: from now on it goes through,
    // and the held payloads of that event are returned in emission order.
    std::vector<std::string> listened(const std::string& event);

    // The page's last listener for the event went: later events of that name are
    // held again until it listens anew.
    void unlistened(const std::string& event);

    // A new page load starts with no listeners; events still held stay held.
    void page_reset();

    bool is_listened(const std::string& event) const;
    std::size_t held_count(const std::string& event) const;
    std::size_t held_bytes(const std::string& event) const;

private:
    struct Held {
        std::deque<std::string> payloads;
        std::size_t bytes = 0;
    };
    mutable std::mutex mutex_;
    std::set<std::string> listened_;
    std::map<std::string, Held> held_;
};

}  // namespace vorlane
