// Prints what one exported frame costs on its way to disk, and what FFmpeg itself
// takes to encode a clip: the page sends each PNG frame to "write_frame" as a JSON
// list of numbers (a 1 MB frame is about 3.5 MB of JSON text). Here the call's whole
// text goes the host's way: the call reader, the real dispatch, the file written;
// beside it, the same with the ordinary JSON parse.
//
//   write_frame_bench [frames=30] [--skip-ffmpeg] [--vp9]
#include "app/commands.h"
#include "core/call_text.h"
#include "core/dispatch.h"
#include "render/encoder/encode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Uses the steady clock, so a change of the system time cannot bend a measurement; fractions of a
// millisecond are kept.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The outcome of one command; the error text is empty when ok is true.
struct Answer {
    bool ok;
    std::string error;
};

// Turns the callback-style dispatch into a blocking call. The two callbacks share ownership of the
// promise, so it lives as long as either of them, on whichever thread the answer comes. Exactly
// one answer is expected, since a promise can be set once.
Answer dispatch(const vorlane::CommandTable& table, const std::string& name, json arguments) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    vorlane::ReplyChannel reply([promise](const json&) { promise->set_value({true, {}}); },
                                [promise](const std::string& e) { promise->set_value({false, e}); });
    vorlane::ManagedState state;
    table.dispatch(name, std::move(arguments), reply, state);
    // Blocking here also keeps the local state alive until the command has answered.
    return future.get();
}

// Asks the program's own command for a temporary directory and waits for its path. A failure is
// printed and gives an empty string, which main takes as the sign to stop.
std::string scratch_dir(const vorlane::CommandTable& table) {
    std::promise<std::string> promise;
    auto future = promise.get_future();
    vorlane::ReplyChannel reply([&](const json& v) { promise.set_value(v.get<std::string>()); },
                                [&](const std::string& e) { promise.set_value(""); std::fprintf(stderr, "%s\n", e.c_str()); });
    vorlane::ManagedState state;
    table.dispatch("create_temp_dir", json::object(), reply, state);
    return future.get();
}

// For comparison only: reading the byte list straight into bytes with a SAX
// handler, without building a JSON value per number.
struct ByteListReader : nlohmann::json_sax<json> {
    std::vector<std::uint8_t> bytes;
    // True between the key "data" and the end of its list; numbers met elsewhere are skipped.
    bool in_data = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    // The parser reports negative numbers here and non-negative ones through number_unsigned.
    // Returning false stops the parse, as a byte cannot be negative.
    bool number_integer(number_integer_t) override { return false; }
    bool number_unsigned(number_unsigned_t value) override {
        if (in_data) {
            // Refuses a value that the cast below would otherwise cut down to its low eight bits,
            // such as 256 becoming 0.
            if (value > 255) return false;
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t& name) override {
        // Set anew at each key, so a key other than "data" switches collecting off again.
        in_data = name == "data";
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override {
        in_data = false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// For comparison only: a dedicated scanner for a list of small integers.
bool scan_byte_list(const std::string& text, std::vector<std::uint8_t>& out) {
    // Looks for the exact characters, so it needs text without spaces around the colon, as
    // bench_write_frame builds it.
    auto at = text.find("\"data\":[");
    if (at == std::string::npos) return false;
    // Skips the 8 characters of the marker just found, to stand on the first digit or, for an
    // empty list, on the closing bracket.
    const char* p = text.data() + at + 8;
    const char* end = text.data() + text.size();
    // Each pass reads one number and the comma after it: "12,7]" gives 1, then 1 * 10 + 2 = 12,
    // stored; then 7, stored; then the bracket ends the loop.
    while (p < end && *p != ']') {
        unsigned value = 0;
        const char* digits = p;
        while (p < end && *p >= '0' && *p <= '9') value = value * 10 + static_cast<unsigned>(*p++ - '0');
        // If the pointer has not moved there was no digit, for instance at a space or a minus
        // sign; giving up here also prevents an endless loop.
        if (p == digits || value > 255) return false;
        out.push_back(static_cast<std::uint8_t>(value));
        if (p < end && *p == ',') ++p;
    }
    return true;
}

// One frame's round: the call's text read, dispatched, and its file written.
struct Round {
    // Sums over the frames run so far; print_round divides them by the frame count.
    double read_ms = 0, write_ms = 0;
    double best_ms = 1e300;  // the fastest frame: the figure least disturbed by other load
};

// Adds one frame's times to the round and returns whether the command succeeded. The flag picks
// the parser; the steps after it are the same, so the two rounds differ in how the message was
// read.
bool run_round(const vorlane::CommandTable& table, const std::string& text, bool fast, Round& round) {
    const auto first = Clock::now();
    auto start = first;
    json message = fast ? vorlane::parse_call_text(text) : json::parse(text);
    // As the host does: the command's name and its arguments out of the message.
    std::string command = message["command"].get<std::string>();
    // Moved, not copied: with the ordinary parse this holds about a million JSON values, and a
    // copy would be charged to the reading time.
    json arguments = std::move(message["args"]);
    round.read_ms += ms_since(start);
    start = Clock::now();
    Answer answer = dispatch(table, command, std::move(arguments));
    round.write_ms += ms_since(start);
    // Measured from the very beginning, so the best time covers reading and writing of the same
    // frame.
    round.best_ms = std::min(round.best_ms, ms_since(first));
    if (!answer.ok) std::fprintf(stderr, "write_frame failed: %s\n", answer.error.c_str());
    return answer.ok;
}

// Rates are megabytes over seconds, with the summed milliseconds divided by 1000: 30 frames of
// 1.05 MB written in 60 ms in total give about 524 MB/s. The reading line counts JSON text, the
// others the payload.
void print_round(const char* title, const Round& round, int frames, double payload_mb, double json_mb) {
    const double per_frame = (round.read_ms + round.write_ms) / frames;
    std::printf("  %s\n", title);
    std::printf("    read the call     %8.2f ms/frame  %8.1f MB/s of JSON\n", round.read_ms / frames,
                json_mb * frames / (round.read_ms / 1e3));
    std::printf("    dispatch + write  %8.2f ms/frame  %8.1f MB/s of payload (argument read, file write)\n",
                round.write_ms / frames, payload_mb * frames / (round.write_ms / 1e3));
    std::printf("    total             %8.2f ms/frame  %8.1f MB/s of payload\n", per_frame,
                payload_mb / (per_frame / 1e3));
    std::printf("    fastest frame     %8.2f ms        %8.1f MB/s of payload\n", round.best_ms,
                payload_mb / (round.best_ms / 1e3));
}

// Times the same call text in four ways: the host's reader and the ordinary parse with dispatch
// and file, then two bare readers that write nothing. Any failed command or a wrong file ends the
// function before figures are printed.
void bench_write_frame(const vorlane::CommandTable& table, const std::string& dir, int frames) {
    // PNG data is compressed: its bytes look uniformly random.
    constexpr std::size_t kBytes = 1 << 20;
    // The fixed seed gives the same payload on every run, so runs can be compared.
    std::mt19937 random(42);
    std::vector<std::uint8_t> payload(kBytes);
    for (auto& b : payload) b = static_cast<std::uint8_t>(random() & 0xFF);
    // The text the page's bridge script posts for one call.
    const std::string path = dir + "/frame_0001.png";
    std::string text = "{\"key\":\"0123456789abcdef\",\"command\":\"write_frame\",\"args\":{\"path\":\"" + path +
                       "\",\"data\":[";
    // Uniform bytes take about 2.57 digits on average, plus a comma, so 1048576 of them make
    // roughly 3.74 MB of text.
    for (std::size_t i = 0; i < kBytes; ++i) {
        if (i) text += ',';
        text += std::to_string(payload[i]);
    }
    text += "]}}";

    Round fast, ordinary;
    for (int i = 0; i < frames; ++i) {
        if (!run_round(table, text, true, fast)) return;
    }
    // Checks the file left by the host reader's rounds before the ordinary rounds write to the
    // same path; later it would no longer show what the first reader produced.
    std::ifstream written(path, std::ios::binary);
    if (std::vector<char>(std::istreambuf_iterator<char>(written), {}) != std::vector<char>(payload.begin(), payload.end())) {
        std::fprintf(stderr, "the written frame differs from the payload\n");
        return;
    }
    for (int i = 0; i < frames; ++i) {
        if (!run_round(table, text, false, ordinary)) return;
    }
    double sax_ms = 0;
    for (int i = 0; i < frames; ++i) {
        auto start = Clock::now();
        ByteListReader reader;
        // Reserved up front, as for the scanner below, so neither comparison pays for a growing
        // vector.
        reader.bytes.reserve(kBytes);
        json::sax_parse(text, &reader);
        sax_ms += ms_since(start);
        if (reader.bytes.size() != kBytes) std::fprintf(stderr, "SAX read %zu bytes\n", reader.bytes.size());
    }
    double scan_ms = 0;
    for (int i = 0; i < frames; ++i) {
        auto start = Clock::now();
        std::vector<std::uint8_t> bytes;
        bytes.reserve(kBytes);
        scan_byte_list(text, bytes);
        scan_ms += ms_since(start);
    }
    // Megabytes here are 1e6 bytes, so the 1 << 20 byte payload prints as 1.05 MB.
    const double payload_mb = static_cast<double>(kBytes) / 1e6, json_mb = static_cast<double>(text.size()) / 1e6;
    std::printf("write_frame: %d frames of %.2f MB (%.2f MB of JSON text), from the call's text to the file\n", frames,
                payload_mb, json_mb);
    print_round("the host's call reader (bytes read straight from the list):", fast, frames, payload_mb, json_mb);
    print_round("the ordinary JSON parse (a JSON value per byte):", ordinary, frames, payload_mb, json_mb);
    std::printf("  (for comparison: a SAX read of the same text into bytes, no JSON values: %.2f ms/frame;\n"
                "   a dedicated byte-list scanner: %.2f ms/frame)\n",
                sax_ms / frames, scan_ms / frames);
}

// Makes the test frames with the ffmpeg program, then encodes them through the application's own
// encoder, once per codec. A failure to make the frames ends the function; a failed encode is
// reported and the next codec still runs.
void bench_ffmpeg(const std::string& dir, bool vp9) {
    constexpr int kFrames = 300;
    // Flat motion graphics: a solid background with shapes sliding across it.
    const std::string source =
        "color=c=0x0f172a:s=1920x1080:r=30,"
        "drawbox=x='120+t*150':y=320:w=520:h=300:color=0xf97316:t=fill,"
        "drawbox=x=1240:y='80+t*55':w=360:h=360:color=0x38bdf8:t=fill,"
        "drawbox=x=0:y=980:w='t*192':h=24:color=0xffffff:t=fill";
    // FFmpeg numbers the images from 1, and -y lets it overwrite, so frame_0001.png left by
    // bench_write_frame, which holds random bytes and is no picture, is replaced before encoding.
    const std::string make = "ffmpeg -v error -y -f lavfi -i \"" + source + "\" -frames:v " + std::to_string(kFrames) +
                             " '" + dir + "/frame_%04d.png'";
    auto start = Clock::now();
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "could not make the frames\n");
        return;
    }
    std::uintmax_t png_bytes = 0;
    // Summed before any encode, because the clips are written into the same directory and would
    // count as frames.
    for (const auto& entry : fs::directory_iterator(dir)) png_bytes += entry.file_size();
    std::printf("FFmpeg: %d frames 1920x1080 PNG, %.1f kB each on average (made in %.1f s)\n", kFrames,
                static_cast<double>(png_bytes) / kFrames / 1e3, ms_since(start) / 1e3);

    std::vector<std::string> codecs = {"h264"};
    if (vp9) codecs.push_back("vp9");
    for (const auto& codec : codecs) {
        const std::string output = dir + (codec == "h264" ? "/out.mp4" : "/out.webm");
        vorlane::render::encoder::EncodeRequest request{dir, output, 30, codec, kFrames, {}};
        // Built just to print the command line beside the result; encode_frames gets the request
        // itself.
        auto words = vorlane::render::encoder::ffmpeg_arguments(request).value();
        std::string line = "ffmpeg";
        for (const auto& w : words) line += " " + w;
        std::uint32_t last_fps = 0;
        // The callback overwrites the value on each progress report, so the last one remains; it
        // stays 0 if none comes.
        auto result = vorlane::render::encoder::encode_frames(
            request, [&](const vorlane::render::encoder::EncoderProgress& p) { last_fps = static_cast<std::uint32_t>(p.fps); });
        if (!result.success) {
            std::fprintf(stderr, "%s failed: %s\n", codec.c_str(), result.error.value_or("").c_str());
            continue;
        }
        // The rate is worked out from the encoder's reported duration: 300 frames in 6000 ms print
        // as 50.0 frames/s, next to FFmpeg's own figure.
        std::printf("  %-4s %8.2f s for %d frames (%.1f frames/s; FFmpeg reported %u fps), %.1f kB output\n    %s\n",
                    codec.c_str(), static_cast<double>(*result.duration_ms) / 1e3, kFrames,
                    kFrames / (static_cast<double>(*result.duration_ms) / 1e3), last_fps,
                    static_cast<double>(result.file_size_bytes.value_or(0)) / 1e3, line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 30;
    bool skip_ffmpeg = false, vp9 = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--skip-ffmpeg") {
            skip_ffmpeg = true;
        } else if (arg == "--vp9") {
            vp9 = true;
        } else {
            // Anything that is not a known flag is read as the frame count. Text that is no number
            // gives 0 and is raised to 1, which also keeps the averages from dividing by zero.
            frames = std::max(1, std::atoi(arg.c_str()));
        }
    }
    const vorlane::CommandTable table = vorlane::program_commands();
    const std::string dir = scratch_dir(table);
    if (dir.empty()) return 1;
    bench_write_frame(table, dir, frames);
    if (!skip_ffmpeg) bench_ffmpeg(dir, vp9);
    // Runs after both benchmarks, even when one returned early, since they share the directory.
    dispatch(table, "cleanup_temp_dir", {{"path", dir}});
    return 0;
}
