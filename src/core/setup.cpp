#include "core/setup.h"

#include "core/runtime.h"

#include <boost/asio/steady_timer.hpp>

namespace vorlane {

std::optional<std::string> project_file_argument(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    const std::string& first = arguments[1];
    static constexpr std::string_view extension = ".vln";
    if (first.size() < extension.size()) return std::nullopt;
    if (first.compare(first.size() - extension.size(), extension.size(), extension) != 0) return std::nullopt;
    // The path travels as JSON text: an argument that is not text can't be sent.
    if (!is_valid_utf8(first)) return std::nullopt;
    return first;
}

void emit_open_project_file(std::shared_ptr<AppHandle> app, std::string path, std::chrono::milliseconds delay) {
    auto timer = std::make_shared<boost::asio::steady_timer>(Runtime::instance().io(), delay);
    timer->async_wait([timer, app = std::move(app), path = std::move(path)](const boost::system::error_code& error) {
        if (error) return;
        // Nothing to do about a failure: the page then simply doesn't open the file.
        (void)app->emit(kOpenProjectFileEvent, path);
    });
}

bool app_setup(const std::vector<SetupStart>& starts, std::shared_ptr<AppHandle> app,
               const std::vector<std::string>& arguments) {
    for (const SetupStart& start : starts) start(app);
    if (auto project = project_file_argument(arguments)) emit_open_project_file(app, *project);
    return true;
}

}  // namespace vorlane
