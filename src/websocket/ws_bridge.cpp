#include "websocket/ws_bridge.h"

#include <chrono>
#include <string>
#include <utility>

namespace vorlane {

using nlohmann::json;

namespace {

// Whole seconds since the epoch followed by "Z": what agents have always been
// given for the placeholder, even though it is not an ISO date.
std::string seconds_stamp() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(seconds) + "Z";
}

}  // namespace

json placeholder_document() {
    json document = json::object();
    document["version"] = 0;
    document["id"] = "doc-1";
    document["name"] = "Untitled Project";
    document["createdAt"] = seconds_stamp();
    document["updatedAt"] = seconds_stamp();
    document["canvas"] = {{"width", 1920}, {"height", 1080}};
    document["scenes"] = json::array({json{{"id", "scene-1"},
                                           {"name", "Scene 1"},
                                           {"durationMs", 5000},
                                           {"background", {{"color", "#1a1a2e"}}},
                                           {"elements", json::array()}}});
    document["assets"] = json::array();
    document["tokens"] = {{"colors", json::array()}, {"fonts", json::array()}};
    return document;
}

WsBridge::WsBridge()
    : document_(std::make_shared<const MirrorDocument>(placeholder_document())), tx_(kBroadcastCapacity, kBroadcastHeldBytes) {}

std::shared_ptr<WsBridge> WsBridge::create() { return std::make_shared<WsBridge>(); }

SharedDocument WsBridge::get_document() const {
    std::lock_guard lock(mutex_);
    return document_;
}

void WsBridge::set_document(const json& document) {
    auto stored = std::make_shared<const MirrorDocument>(document);
    auto message = std::make_shared<const Broadcast>(ws_response::DocumentChanged{stored});
    SharedDocument previous;  // released after the lock: it may be large
    std::lock_guard lock(mutex_);
    previous = std::exchange(document_, std::move(stored));
    // Nobody subscribed: the announcement is simply dropped.
    tx_.send(std::move(message));
}

std::unique_ptr<BroadcastReceiver> WsBridge::subscribe(std::function<void()> on_message) {
    return tx_.subscribe(std::move(on_message));
}

}  // namespace vorlane
