#include "host/host.h"

#include "scripts/bridge.js.h"

namespace vorlane::host {

// src/host/scripts/bridge.js, embedded at build time, bound to this run's invoke key.
std::string bridge_script(const std::string& invoke_key) {
    std::string script(scripts::bridge);
    const std::string marker = "@KEY@";
    script.replace(script.find(marker), marker.size(), invoke_key);
    return script;
}

}  // namespace vorlane::host
