// Raw frames that cross packed (an LZ4 frame with its content checksum,
// "frame_0001.yuv.lz4"): the feeder unpacks them for FFmpeg's pipe, beside
// plain frames and repeats, and a packed frame that does not unpack to exactly
// one frame fails the run by name.
#include "render/encoder/encode.h"
#include "render/encoder/frame_feed.h"
#include "render/encoder/frame_unpack.h"
#include "render/encoder/scratch.h"

#include "export_test_support.h"

#include <lz4frame.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

using namespace vorlane::render::encoder;
using export_test::TempFolder;

namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 48;
constexpr std::uint64_t kFrameBytes = kWidth * kHeight * 3 / 2;
constexpr int kRate = 30;

using Bytes = std::vector<std::uint8_t>;

// A YUV 4:2:0 frame of one grey level (frame n at 20 n), with a band of
// another level across its top, so that it is no single repeated byte.
Bytes grey_frame(int number) {
    Bytes frame(kFrameBytes, 128);
    std::fill(frame.begin(), frame.begin() + kWidth * kHeight, static_cast<std::uint8_t>(20 * number));
    std::fill(frame.begin(), frame.begin() + kWidth * 4, static_cast<std::uint8_t>(250 - 20 * number));
    return frame;
}

// As the pixel workers pack: one LZ4 frame with its content checksum.
Bytes pack(const Bytes& bytes) {
    LZ4F_preferences_t preferences{};
    preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
    Bytes packed(LZ4F_compressFrameBound(bytes.size(), &preferences));
    const std::size_t size = LZ4F_compressFrame(packed.data(), packed.size(), bytes.data(), bytes.size(), &preferences);
    EXPECT_FALSE(LZ4F_isError(size));
    packed.resize(size);
    return packed;
}

std::string packed_name(const std::string& dir, int number) {
    return frame_file(dir, static_cast<std::uint32_t>(number), "yuv") + kPackedFrameSuffix;
}

void put(const std::string& path, const Bytes& bytes) {
    export_test::write_text(path, std::string(bytes.begin(), bytes.end()));
}

// The mean luma of frame `index` (0-based) of a video.
double luma(const std::string& video, int index) {
    const std::string command = "ffmpeg -v error -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(index) +
                                ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null";
    std::string raw;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) raw.append(buffer, n);
        ::pclose(pipe);
    }
    double total = 0;
    // Below the band: the frame's own level.
    for (std::size_t i = kWidth * 8; i < raw.size(); ++i) total += static_cast<unsigned char>(raw[i]);
    return raw.size() <= kWidth * 8 ? -1 : total / static_cast<double>(raw.size() - kWidth * 8);
}

EncodeRequest request_for(const std::string& dir, const std::string& output, std::uint32_t frames) {
    EncodeRequest request{dir, output, kRate, "h264", frames, {}};
    request.frame_width = kWidth;
    request.frame_height = kHeight;
    request.pixel_format = "yuv420p";
    request.frame_wait_limit = std::chrono::milliseconds(10000);
    return request;
}

TEST(PackedFrames, PackedPlainAndRepeatedFramesAreEncodedInOrderAsTheyArrive) {
    TempFolder folder;
    const std::string dir = folder / "frames";
    std::filesystem::create_directory(dir);
    const std::string output = folder / "packed.mp4";
    auto run = std::async(std::launch::async, [&] { return encode_frames(request_for(dir, output, 8), {}); });
    for (int number = 1; number <= 8; ++number) {
        // Odd frames packed, even ones plain; frames 4 and 5 repeat frame 3 (packed), frame 7 repeats 6 (plain).
        auto written = [&]() -> vorlane::Result<void> {
            if (number == 4) return link_frame(packed_name(dir, 3), packed_name(dir, 4));
            if (number == 5) return link_frame(packed_name(dir, 4), packed_name(dir, 5));
            if (number == 7) return link_frame(frame_file(dir, 6, "yuv"), frame_file(dir, 7, "yuv"));
            if (number % 2 == 1) return write_frame(packed_name(dir, number), pack(grey_frame(number)));
            return write_frame(frame_file(dir, static_cast<std::uint32_t>(number), "yuv"), grey_frame(number));
        }();
        ASSERT_TRUE(written.ok()) << written.error();
    }
    EncoderResult result = run.get();
    ASSERT_TRUE(result.success) << result.error.value_or("");
    const int shown[] = {1, 2, 3, 3, 3, 6, 6, 8};
    for (int index = 0; index < 8; ++index) {
        // Luma 20 n in the video's limited range is (20 n - 16) × 255 / 219 as full-range grey.
        EXPECT_NEAR(luma(output, index), (20 * shown[index] - 16) * 255.0 / 219.0, 3) << "frame " << index + 1;
    }
}

// How a packed frame 3 goes wrong, and what the run says of it.
struct Damage {
    const char* name;
    Bytes (*make)();
    const char* error;  // the failure's text, or its start when it ends in "*"
};

const Damage kDamages[] = {
    {"a stream cut short", [] { Bytes p = pack(grey_frame(3)); p.resize(p.size() - 6); return p; },
     "Frame 3 is *"},
    {"a frame one byte short", [] { Bytes f = grey_frame(3); f.pop_back(); return pack(f); },
     "Frame 3 is incomplete: it unpacks to 4607 of its 4608 bytes"},
    {"a frame one byte long", [] { Bytes f = grey_frame(3); f.push_back(7); return pack(f); },
     "Frame 3 is damaged: it unpacks to more than its 4608 bytes"},
    {"a changed byte", [] { Bytes p = pack(grey_frame(3)); p[p.size() / 2] ^= 0x5a; return p; },
     "Frame 3 is damaged: *"},
    {"a changed check sum", [] { Bytes p = pack(grey_frame(3)); p.back() ^= 1; return p; },
     "Frame 3 is damaged: contentChecksum invalid"},
    {"bytes after the frame", [] { Bytes p = pack(grey_frame(3)); p.push_back(0); return p; },
     "Frame 3 is damaged: data follows the end of its packed frame"},
    {"no LZ4 frame at all", [] { return Bytes{'n', 'o', 't', ' ', 'l', 'z', '4', '!'}; },
     "Frame 3 is damaged: frameType unknown"},
    {"an empty file", [] { return Bytes{}; }, "Frame 3 is incomplete: it unpacks to 0 of its 4608 bytes"},
};

class DamagedPackedFrame : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedPackedFrame, FailsTheRunNamingTheFrameAndLeavesTheTarget) {
    TempFolder folder;
    const std::string dir = folder / "frames";
    std::filesystem::create_directory(dir);
    const std::string output = folder / "video.mp4";
    export_test::write_text(output, "an earlier video");
    for (int number = 1; number <= 5; ++number) {
        put(packed_name(dir, number), number == 3 ? GetParam().make() : pack(grey_frame(number)));
    }
    EncoderResult result = encode_frames(request_for(dir, output, 5), {});
    EXPECT_FALSE(result.success);
    const std::string expected = GetParam().error;
    const std::string error = result.error.value_or("");
    if (expected.back() == '*') EXPECT_EQ(error.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << error;
    else EXPECT_EQ(error, expected);
    EXPECT_EQ(export_test::read_file(output), "an earlier video");
    // Nothing half-written is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedPackedFrame, ::testing::ValuesIn(kDamages),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A frame is made whole before FFmpeg gets any of it: of a frame found damaged
// only at its end (its check sum, a byte too many), not one byte reaches the pipe.
TEST(FrameFeeder, GivesFFmpegNothingOfADamagedFrame) {
    const std::pair<const char*, Bytes> damages[] = {
        {"a changed check sum", [] { Bytes p = pack(grey_frame(3)); p.back() ^= 1; return p; }()},
        {"a frame one byte long", [] { Bytes f = grey_frame(3); f.push_back(7); return pack(f); }()},
        {"a stream cut short", [] { Bytes p = pack(grey_frame(3)); p.resize(p.size() - 6); return p; }()},
    };
    for (const auto& [name, damaged] : damages) {
        TempFolder folder;
        const std::string dir = folder / "frames";
        std::filesystem::create_directory(dir);
        put(packed_name(dir, 1), pack(grey_frame(1)));
        put(frame_file(dir, 2, "yuv"), grey_frame(2));
        put(packed_name(dir, 3), damaged);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        FrameFeeder feeder(dir, 4, ends[1], {}, std::chrono::milliseconds(10000), FrameInput{"yuv", kFrameBytes});
        for (int waited = 0; !feeder.failed() && waited < 1000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(feeder.failed()) << name;
        EXPECT_EQ(feeder.failure().value_or("").substr(0, 8), "Frame 3 ") << name;
        feeder.finish();
        std::string taken;
        char buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) taken.append(buffer, static_cast<std::size_t>(n));
        ::close(ends[0]);
        const Bytes first = grey_frame(1), second = grey_frame(2);
        EXPECT_EQ(taken.size(), 2 * kFrameBytes) << name;
        EXPECT_TRUE(taken == std::string(first.begin(), first.end()) + std::string(second.begin(), second.end())) << name;
    }
}

// A frame as the page's pixel workers pack it (made by web/export/pixelEncoder.ts's
// packer; its page test checks the packer still makes exactly this file).
TEST(FrameUnpacker, UnpacksAFramePackedByThePage) {
    const std::string dir = VORLANE_SOURCE_DIR "/tests/fixtures/";
    const std::string packed = export_test::read_file(dir + "packed-frame-64x48.yuv.lz4");
    const std::string pixels = export_test::read_file(dir + "packed-frame-64x48.yuv");
    ASSERT_EQ(pixels.size(), kFrameBytes);
    FrameUnpacker unpacker(kFrameBytes);
    unpacker.begin(1);
    std::string out;
    auto step = unpacker.take(packed.data(), packed.size(), [&](const char* data, std::size_t size) {
        out.append(data, size);
        return true;
    });
    EXPECT_EQ(step, FrameUnpacker::Step::Going);
    EXPECT_EQ(unpacker.finish(), std::nullopt);
    EXPECT_TRUE(out == pixels);
}

// The feeder reads a frame file in large pieces; a stream cut anywhere between pieces unpacks the same.
TEST(FrameUnpacker, UnpacksTheSameWhateverThePiecesItIsGivenIn) {
    Bytes frame(3u << 20);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>((i / 977) * 31 + (i % 7 == 0 ? i : 0));
    const Bytes packed = pack(frame);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, packed.size()}) {
        // The output too comes in pieces (the unpacker's own are 1 MiB): a frame of 3 MiB takes several.
        FrameUnpacker unpacker(frame.size());
        unpacker.begin(1);
        std::string out;
        for (std::size_t at = 0; at < packed.size(); at += piece) {
            const auto step = unpacker.take(reinterpret_cast<const char*>(packed.data()) + at,
                                            std::min(piece, packed.size() - at), [&](const char* data, std::size_t size) {
                                                out.append(data, size);
                                                return true;
                                            });
            ASSERT_EQ(step, FrameUnpacker::Step::Going) << "piece " << piece << " at " << at;
        }
        EXPECT_EQ(unpacker.finish(), std::nullopt) << "piece " << piece;
        EXPECT_TRUE(out == std::string(frame.begin(), frame.end())) << "piece " << piece;
    }
}

// One unpacker serves a whole run: each frame starts afresh, also after one
// that failed or was left part way, and is named in its own failure.
TEST(FrameUnpacker, EachFrameOfARunStartsAfresh) {
    FrameUnpacker unpacker(kFrameBytes);
    auto unpack = [&](std::uint32_t number, const Bytes& packed) {
        unpacker.begin(number);
        std::string out;
        const auto step = unpacker.take(reinterpret_cast<const char*>(packed.data()), packed.size(), [&](const char* data, std::size_t size) {
            out.append(data, size);
            return true;
        });
        if (step == FrameUnpacker::Step::Failed) return *unpacker.failure();
        if (auto failure = unpacker.finish()) return *failure;
        const Bytes expected = grey_frame(static_cast<int>(number));
        return out == std::string(expected.begin(), expected.end()) ? std::string("whole") : std::string("wrong pixels");
    };
    const Bytes first = pack(grey_frame(1));
    Bytes damaged = pack(grey_frame(2));
    damaged[damaged.size() / 2] ^= 0x5a;
    EXPECT_EQ(unpack(1, first), "whole");
    EXPECT_EQ(unpack(2, damaged).substr(0, 19), "Frame 2 is damaged:");
    EXPECT_EQ(unpack(3, pack(grey_frame(3))), "whole");
    // Frame 4 stops half way through its packed bytes; frame 5 does not take up where it stopped.
    const Bytes fourth = pack(grey_frame(4));
    unpacker.begin(4);
    (void)unpacker.take(reinterpret_cast<const char*>(fourth.data()), fourth.size() / 2, [](const char*, std::size_t) { return true; });
    EXPECT_EQ(unpack(5, pack(grey_frame(5))), "whole");
    EXPECT_EQ(unpack(6, Bytes(first.begin(), first.end() - 6)).substr(0, 11), "Frame 6 is ");
}

}  // namespace
