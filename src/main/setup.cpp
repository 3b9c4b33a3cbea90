/*
 * Starts the websocket server at launch and, if the program was given a project file, sends its
 * path to the page after a delay. The path is taken from the first argument only when that ends in
 * .vln and is valid UTF-8. A timer on the shared io context does the sending, so the delay doesn't
 * hold up setup.
 */
#include "main/setup.h"

#include "main/runtime.h"
#include "websocket/bridge_port.h"
#include "websocket/ws_server.h"

#include <boost/asio/steady_timer.hpp>

namespace vorlane {

bool is_valid_utf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below could
        // read past it.
        if (i + length > size) return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length: C0 AF decodes to 0x2F, below the two-byte
        // minimum of 0x80, so it is refused.
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::optional<std::string> project_file_argument(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    const std::string& first = arguments[1];
    static constexpr std::string_view extension = ".vln";
    if (first.size() < extension.size()) return std::nullopt;
    // The match is exact in case, so "a.VLN" yields no path.
    if (first.compare(first.size() - extension.size(), extension.size(), extension) != 0) return std::nullopt;
    // The path travels as JSON text: an argument that is not text can't be sent.
    if (!is_valid_utf8(first)) return std::nullopt;
    return first;
}

void emit_open_project_file(std::shared_ptr<AppHandle> app, std::string path, std::chrono::milliseconds delay) {
    auto timer = std::make_shared<boost::asio::steady_timer>(Runtime::instance().io(), delay);
    // The handler holds the timer itself, since destroying a timer cancels its wait.
    timer->async_wait([timer, app = std::move(app), path = std::move(path)](const boost::system::error_code& error) {
        if (error) return;
        // Nothing to do about a failure: the page then simply doesn't open the file.
        (void)app->emit(kOpenProjectFileEvent, path);
    });
}

bool app_setup(std::shared_ptr<WsBridge> bridge, std::shared_ptr<AppHandle> app,
               const std::vector<std::string>& arguments) {
    // The bridge is moved away, but app is copied because the project event below still needs it.
    start_websocket_server(std::move(bridge), app, BRIDGE_PORT);
    if (auto project = project_file_argument(arguments)) emit_open_project_file(app, *project);
    return true;
}

}  // namespace vorlane
