#pragma once
// The encoder's records as they travel to the page. Built as ordered JSON so the
// keys come out in the order the page's code and its readers expect.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane::render::encoder {

// One audio input of an encoding, as the page's exporter sends it.
struct AudioTrackExport {
    std::string file_path;
    double start_time_ms = 0;
    double trim_start_ms = 0;
    double trim_end_ms = 0;  // 0: no end position
    double volume = 1;
    double fade_in_ms = 0;
    double fade_out_ms = 0;
};

struct EncoderProgress {
    std::uint32_t frames_encoded = 0;
    std::uint32_t total_frames = 0;
    float percentage = 0;
    float fps = 0;
    std::string time_encoded;
};

struct EncoderResult {
    bool success = false;
    std::optional<std::string> output_path;
    std::optional<std::string> error;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::uint64_t> file_size_bytes;

    static EncoderResult failure(std::string text, std::optional<std::uint64_t> duration_ms = std::nullopt) {
        return {false, std::nullopt, std::move(text), duration_ms, std::nullopt};
    }
};

struct FFmpegStatus {
    bool available = false;
    std::optional<std::string> version;
    std::optional<std::string> path;
    std::optional<std::string> error;
};

nlohmann::ordered_json to_ordered_json(const EncoderProgress& progress);
nlohmann::ordered_json to_ordered_json(const EncoderResult& result);
nlohmann::ordered_json to_ordered_json(const FFmpegStatus& status);

// A 32-bit float as the shortest decimal that reads back as the same float
// (33.333336, not 33.33333587646484); null when it is not finite.
nlohmann::ordered_json float32_json(float value);

}  // namespace vorlane::render::encoder
