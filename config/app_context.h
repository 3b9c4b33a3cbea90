#pragma once
// The compiled-in application context: everything the native side knows about
// itself before it starts. Built once at start-up and read-only afterwards.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::config {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool overlay_title_bar = false;
    int traffic_light_x = 0;
    int traffic_light_y = 0;
    bool hidden_title = false;
    bool use_https_scheme = false;
    bool resizable = true;
    bool decorations = true;
};

struct SecurityConfig {
    std::optional<std::string> csp;      // none configured
    std::optional<std::string> dev_csp;  // none configured
    bool freeze_prototype = false;
    bool isolation = false;
    bool asset_protocol_enabled = false;
};

struct BuildConfig {
    std::string frontend_dist;
    std::string dev_url;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string executable_name;
};

// One embedded file: brotli-compressed bytes, decompressed when served.
struct EmbeddedFile {
    std::string_view key;
    std::string_view mime_type;
    const std::uint8_t* compressed;
    std::size_t compressed_size;
    std::size_t size;
};

// The embedded front end: exactly the start page, one script module and one style sheet.
class AssetTable {
public:
    AssetTable(const EmbeddedFile* files, std::size_t count, std::string_view script_hash);

    const EmbeddedFile* find(std::string_view key) const;
    // The lookup rule for page requests: the key, then key + ".html", then
    // key + "/index.html", else the start page.
    const EmbeddedFile& resolve(std::string_view path) const;
    std::vector<std::string_view> keys() const;
    std::string_view script_hash() const { return script_hash_; }

    // Decompresses one file; throws Error on corrupt data.
    static std::string decompress(const EmbeddedFile& file);

private:
    const EmbeddedFile* files_;
    std::size_t count_;
    std::string_view script_hash_;
};

struct WindowIcon {
    int width = 0;
    int height = 0;
    const std::uint8_t* rgba = nullptr;  // width * height * 4 bytes, row by row
};

struct AppContext {
    Identity identity;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BuildConfig build;
    std::vector<std::string> bundle_icons;
    nlohmann::ordered_json plugins;  // {"updater": UpdateFeed}
    AssetTable assets;
    PackageInfo package;
    WindowIcon default_window_icon;

    const WindowConfig& main_window() const;
};

// Builds the complete context. Called exactly once, by start-up.
AppContext build_app_context();

// Generated at build time from web/dist and icons/32x32.png.
const AssetTable& embedded_assets();
WindowIcon embedded_window_icon();

}  // namespace vorlane::config
