/*
 * Converts the encoder's progress, result and status records into JSON objects whose keys are
 * inserted in a fixed order. Absent optional values become null, so each object has the same set
 * of keys whatever the outcome. Floats go through float32_json, while integers, booleans and
 * strings are stored directly.
 */
#include "render/encoder/records.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorlane::render::encoder {

using nlohmann::ordered_json;

namespace {

template <typename T>
ordered_json optional_json(const std::optional<T>& value) {
    // The null is written explicitly so that the key stays in the object.
    if (!value) return nullptr;
    return *value;
}

}  // namespace

ordered_json float32_json(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The float's own shortest text, read back as a double, is the double whose
    // shortest text is that same text: the JSON writer then prints it unchanged.
    char text[32];
    // Without a precision argument, to_chars picks the shortest text that reads back as this
    // float, which fits easily in 32 characters.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    // The plain widening is the fallback should the formatting fail; otherwise from_chars
    // overwrites it.
    double widened = static_cast<double>(value);
    if (ec == std::errc{}) std::from_chars(text, end, widened);
    return widened;
}

ordered_json to_ordered_json(const EncoderProgress& progress) {
    ordered_json out = ordered_json::object();
    out["frames_encoded"] = progress.frames_encoded;
    out["total_frames"] = progress.total_frames;
    out["percentage"] = float32_json(progress.percentage);
    out["fps"] = float32_json(progress.fps);
    out["time_encoded"] = progress.time_encoded;
    return out;
}

ordered_json to_ordered_json(const EncoderResult& result) {
    ordered_json out = ordered_json::object();
    out["success"] = result.success;
    out["output_path"] = optional_json(result.output_path);
    out["error"] = optional_json(result.error);
    out["duration_ms"] = optional_json(result.duration_ms);
    out["file_size_bytes"] = optional_json(result.file_size_bytes);
    return out;
}

ordered_json to_ordered_json(const FFmpegStatus& status) {
    ordered_json out = ordered_json::object();
    out["available"] = status.available;
    out["version"] = optional_json(status.version);
    out["path"] = optional_json(status.path);
    out["error"] = optional_json(status.error);
    return out;
}

}  // namespace vorlane::render::encoder
