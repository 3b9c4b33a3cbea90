#pragma once
// The native side's handle on the running application, as the command bodies and
// background tasks see it: they only ever emit events to the page. The desktop host
// implements it; tests pass a recording emitter.
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorlane {

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Emits a named event with a JSON payload to every listener of every page.
    // Safe to call from any thread; fails with a text when the event cannot be
    // sent. The payload reaches the page with its keys in the order they were written.
    virtual Result<void> emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;
    // Like emit, for a sender that tells someone whether the event was taken (an
    // agent's command): while the page is not listening, an event whose queue of
    // waiting events is full fails instead of pushing out an older one.
    virtual Result<void> emit_unless_full(const std::string& event, const nlohmann::ordered_json& payload) {
        return emit(event, payload);
    }
};

}  // namespace vorlane
