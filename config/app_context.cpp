/*
 * Builds the application's fixed settings and looks up the front-end files compiled into the
 * program. build_app_context fills in the window, security, updater and package data and takes
 * over the embedded asset table. A page request then goes through resolve, which falls back to the
 * start page, and the entry found is passed to decompress to get its contents. Entries point into
 * embedded data and are unpacked anew on each call, as nothing is cached. A missing start page or
 * main window is a programming mistake and throws std::logic_error.
 */
#include "config/app_context.h"

#include "core/result.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace vorlane::config {

// Keeps the pointer and the view without copying, so the file array and the hash text must outlive
// the table and its copies.
AssetTable::AssetTable(const EmbeddedFile* files, std::size_t count, std::string_view script_hash)
    : files_(files), count_(count), script_hash_(script_hash) {}

// A linear search for an exact key; the result points into the table's array, and nullptr means no
// match.
const EmbeddedFile* AssetTable::find(std::string_view key) const {
    for (std::size_t i = 0; i < count_; ++i) {
        if (files_[i].key == key) return &files_[i];
    }
    return nullptr;
}

const EmbeddedFile& AssetTable::resolve(std::string_view path) const {
    if (const auto* exact = find(path)) return *exact;
    const std::string base(path);
    if (const auto* html = find(base + ".html")) return *html;
    // Avoids a double slash: "/docs" and "/docs/" both give "/docs/index.html". The empty test
    // comes first because back() on an empty string is undefined.
    const std::string folder = base.empty() || base.back() != '/' ? base + "/index.html" : base + "index.html";
    if (const auto* index = find(folder)) return *index;
    const auto* start = find("/index.html");
    if (!start) throw std::logic_error("the embedded assets have no start page");
    return *start;
}

std::vector<std::string_view> AssetTable::keys() const {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < count_; ++i) out.push_back(files_[i].key);
    return out;
}

std::string AssetTable::decompress(const EmbeddedFile& file) {
    // The recorded size must be exact, as it sets the output buffer.
    std::string out(file.size, '\0');
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(file.compressed_size, file.compressed, &size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    // The size variable goes in as the capacity and comes out as the bytes written. Longer data
    // fails in the decoder; shorter data decodes but is caught by the comparison.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) {
        throw Error("corrupt embedded asset " + std::string(file.key));
    }
    return out;
}

const WindowConfig& AppContext::main_window() const {
    for (const auto& window : windows) {
        if (window.label == "main") return window;
    }
    throw std::logic_error("the application context has no window \"main\"");
}

}  // namespace vorlane::config

namespace vorlane::config {

// The public half of our update-signing key (base64 of the signer's public-key file).
// The private half never enters the repository.
constexpr const char* kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEQ0OUQwNTczNDdGRThDREIKUldUYmpQNUhjd1dkMUw1R2VTejFh"
    "L3hIRUdRRGFRc1pxaDJyVUlvc0NvenhHSHRIVHlQOVpSR2sK";


// The page loads its script and style sheet from the app and nothing else from
// outside: pictures, videos and sounds only from data and blob URLs (asset
// contents), so a project file's source text can never make the page fetch a
// web address or read a local file.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src data: blob:; media-src data: blob:; font-src 'self' data:; "
    "connect-src 'self' data: blob:; worker-src 'self' blob:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'";

AppContext build_app_context() {
    WindowConfig main;
    // main_window searches for this exact label.
    main.label = "main";
    main.url = "index.html";
    main.title = "Vorlane";
    main.width = 1200;
    main.height = 800;
    main.min_width = 900;
    main.min_height = 600;
    main.overlay_title_bar = true;
    main.traffic_light_x = 12;
    main.traffic_light_y = 18;
    main.hidden_title = true;
    main.use_https_scheme = true;

    nlohmann::ordered_json updater = {
        {"endpoints", {"https://updates.vorlane.app/releases/latest.json"}},
        {"pubkey", kUpdatePublicKey},
        {"windows", {{"installMode", "passive"}}},
    };

    // Mostly filled by position, so the order here must follow the members of AppContext and its
    // parts. Copying the asset table copies its pointers, not the files.
    return AppContext{
        Identity{"Vorlane", "1.0.0", "com.vorlane.app"},
        {main},
        SecurityConfig{.csp = std::string(kContentSecurityPolicy), .dev_csp = std::nullopt},
        BuildConfig{"../dist", "http://localhost:1420"},
        {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"},
        nlohmann::ordered_json{{"updater", updater}},
        embedded_assets(),
        PackageInfo{"Vorlane", "1.0.0", "Vorlane", "Vorlane editor", "vorlane"},
        embedded_window_icon(),
    };
}

}  // namespace vorlane::config
