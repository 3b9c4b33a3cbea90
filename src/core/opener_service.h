#pragma once
// Opening links with the system's default handler ("plugin:shell|open"), and the
// script that sends the page's new-window link clicks there.
#include "core/host_services.h"

#include <functional>
#include <string>
#include <string_view>

namespace vorlane {

// Only web, mail and telephone addresses are handed to the system: "http://",
// "https://", "mailto:", "tel:" (as the page wrote them; no case folding).
bool opener_accepts(std::string_view url);

// The refusal for any other address.
std::string opener_refusal(const std::string& url);

// Launch fails with the system's description of why the address could not be opened.
using LaunchUri = std::function<Result<void>(const std::string& url)>;

// The service "shell" with its command "open" {path}; `launch` runs on the calling thread.
HostService make_opener_service(LaunchUri launch);

// Injected into the page: once the document is ready, a click whose nearest link
// has a qualifying address and target "_blank" goes to "plugin:shell|open" and
// its default action is cancelled.
const std::string& link_click_script();

}  // namespace vorlane
