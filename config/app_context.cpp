#include "config/app_context.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace vorlane::config {

AssetTable::AssetTable(const EmbeddedFile* files, std::size_t count, std::string_view script_hash)
    : files_(files), count_(count), script_hash_(script_hash) {}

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
    std::string out(file.size, '\0');
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(file.compressed_size, file.compressed, &size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) {
        throw std::runtime_error("corrupt embedded asset " + std::string(file.key));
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
