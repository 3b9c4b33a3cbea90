#pragma once
// The setup hook: run once when the window exists and the event loop runs. It
// starts what the entry point hands it (the agent bridge's server) and, for a
// project named as the first command-line argument, tells the page to open it.
#include "core/app_handle.h"
#include "core/utf8.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlane {

// The event that names the project to open; its payload is the path as a JSON string.
inline constexpr const char* kOpenProjectFileEvent = "open-project-file";
inline constexpr std::chrono::milliseconds kOpenProjectFileDelay{500};

// The project to open from the command line (the program's own path first): the
// first real argument, exactly as given, when it ends with ".vln" (byte for byte)
// and is valid text. Later arguments are never looked at.
std::optional<std::string> project_file_argument(const std::vector<std::string>& arguments);

// Waits on the runtime's timer, then emits "open-project-file" with the path to
// every page. A failed emit is ignored. Runs as a task; returns at once.
void emit_open_project_file(std::shared_ptr<AppHandle> app, std::string path,
                            std::chrono::milliseconds delay = kOpenProjectFileDelay);

// Something the setup hook starts, given the running application's handle.
using SetupStart = std::function<void(std::shared_ptr<AppHandle>)>;

// Runs each start in order, then the delayed project opening; always succeeds.
bool app_setup(const std::vector<SetupStart>& starts, std::shared_ptr<AppHandle> app,
               const std::vector<std::string>& arguments);

}  // namespace vorlane
