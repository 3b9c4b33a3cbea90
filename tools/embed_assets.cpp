// Build-time generator: compresses the built page (web/dist) with brotli into a C++
// table, and turns the first bundle icon into the 32 x 32 RGBA default window icon.
//   embed_assets <web/dist> <icons/32x32.png> <output.cpp>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string mime_for(const fs::path& path) {
    const auto ext = path.extension().string();
    if (ext == ".html") return "text/html";
    if (ext == ".js") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

// SHA-256, for the content-security-policy source form of the script's digest.
std::array<std::uint8_t, 32> sha256(const std::string& data) {
    static const std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string msg = data;
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    msg.push_back(static_cast<char>(0x80));
    while (msg.size() % 64 != 56) msg.push_back(0);
    for (int i = 7; i >= 0; --i) msg.push_back(static_cast<char>((bits >> (i * 8)) & 0xff));
    auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (int j = 0; j < 4; ++j) w[i] = (w[i] << 8) | static_cast<std::uint8_t>(msg[chunk + i * 4 + j]);
        }
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    std::array<std::uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<std::uint8_t>(h[i] >> (24 - j * 8));
    return out;
}

std::string base64(const std::uint8_t* data, std::size_t size) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint32_t n = data[i] << 16;
        if (i + 1 < size) n |= data[i + 1] << 8;
        if (i + 2 < size) n |= data[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < size ? alphabet[n & 63] : '=';
    }
    return out;
}

// What a build without a built page serves in its place: a page that says so,
// rather than an empty or corrupt asset.
constexpr const char* kNoPageHtml = R"(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Vorlane: no editor page</title></head>
<body style="font-family: sans-serif; background: #0f172a; color: #e2e8f0; padding: 3rem; line-height: 1.5">
<h1>This build has no editor page</h1>
<p>It was built with the page build switched off (VORLANE_BUILD_WEB=OFF) and no page in web/dist.
Build the page with <code>npm run build</code>, or configure with <code>-DVORLANE_BUILD_WEB=ON</code>, and build again.</p>
</body>
</html>
)";

std::string compress(const std::string& input) {
    std::string out(BrotliEncoderMaxCompressedSize(input.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                               reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

void write_bytes(std::ostream& out, const std::string& name, const std::uint8_t* data, std::size_t size) {
    out << "alignas(16) const std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 24 == 0) out << "\n";
        out << static_cast<unsigned>(data[i]) << ",";
    }
    if (size == 0) out << "0";
    out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embed_assets <dist> <icon.png> <output.cpp>\n";
        return 2;
    }
    try {
        const fs::path dist = argv[1];
        std::vector<fs::path> files;
        // A native-only build (page build switched off) may have no page yet.
        if (fs::exists(dist)) {
            for (const auto& entry : fs::recursive_directory_iterator(dist)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());

        const bool has_page = std::any_of(files.begin(), files.end(), [&](const fs::path& file) {
            return fs::relative(file, dist).generic_string() == "index.html";
        });
        if (!has_page) std::cerr << "embed_assets: warning: no index.html in " << dist.string() << "; embedding a page that says so\n";

        std::ostringstream out;
        out << "// Generated by tools/embed_assets.cpp. Do not edit.\n"
            << "#include \"config/app_context.h\"\n\nnamespace vorlane::config {\nnamespace {\n\n";
        std::vector<std::string> records;
        std::string script_hash;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string content = read_file(files[i]);
            const std::string packed = compress(content);
            const std::string name = "kFile" + std::to_string(i);
            write_bytes(out, name, reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
            const std::string key = "/" + fs::relative(files[i], dist).generic_string();
            records.push_back("{\"" + key + "\", \"" + mime_for(files[i]) + "\", " + name + ", " +
                              std::to_string(packed.size()) + ", " + std::to_string(content.size()) + "}");
            if (files[i].extension() == ".js") {
                const auto digest = sha256(content);
                script_hash = "'sha256-" + base64(digest.data(), digest.size()) + "'";
            }
        }

        GError* error = nullptr;
        GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[2], &error);
        if (!loaded) throw std::runtime_error(std::string("cannot load icon: ") + error->message);
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(loaded, 32, 32, GDK_INTERP_BILINEAR);
        GdkPixbuf* rgba = gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
        std::vector<std::uint8_t> pixels(32 * 32 * 4);
        const int stride = gdk_pixbuf_get_rowstride(rgba);
        const guint8* source = gdk_pixbuf_read_pixels(rgba);
        for (int y = 0; y < 32; ++y) std::copy_n(source + y * stride, 32 * 4, pixels.data() + y * 32 * 4);
        g_object_unref(rgba);
        g_object_unref(scaled);
        g_object_unref(loaded);
        write_bytes(out, "kIcon", pixels.data(), pixels.size());

        if (!has_page) {
            const std::string packed = compress(kNoPageHtml);
            write_bytes(out, "kNoPage", reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
            records.push_back("{\"/index.html\", \"text/html\", kNoPage, " + std::to_string(packed.size()) + ", " +
                              std::to_string(std::string(kNoPageHtml).size()) + "}");
        }
        out << "\nconst EmbeddedFile kFiles[] = {\n";
        for (const auto& record : records) out << "    " << record << ",\n";
        out << "};\n\n}  // namespace\n\n"
            << "const AssetTable& embedded_assets() {\n"
            << "    static const AssetTable table(kFiles, " << records.size() << ", \"" << script_hash << "\");\n"
            << "    return table;\n}\n\n"
            << "WindowIcon embedded_window_icon() { return WindowIcon{32, 32, kIcon}; }\n\n"
            << "}  // namespace vorlane::config\n";

        fs::create_directories(fs::path(argv[3]).parent_path());
        const std::string text = out.str();
        // Leave the file alone when nothing changed, so the core does not rebuild.
        if (fs::exists(argv[3]) && read_file(argv[3]) == text) return 0;
        std::ofstream(argv[3], std::ios::binary) << text;
    } catch (const std::exception& error) {
        std::cerr << "embed_assets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
