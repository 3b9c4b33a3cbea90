// The FFmpeg argument vector, the audio filter graph, progress parsing and the
// encoder's records, checked under a decimal-comma locale: the desktop toolkit
// sets the process locale and a comma must never reach FFmpeg.
#include "render/encoder/child_process.h"
#include "render/encoder/encode.h"
#include "render/encoder/ffmpeg.h"
#include "render/encoder/records.h"
#include "render/encoder/text.h"

#include "export_test_support.h"

#include <sys/wait.h>

using namespace vorlane::render::encoder;
using export_test::DecimalCommaLocale;
using export_test::TempFolder;
using Words = std::vector<std::string>;

namespace {

// Google Test builds a fresh fixture for each test, so every test that uses it gets its own locale
// object, which lives until that test ends.
class UnderDecimalComma : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so a machine without such a locale reports
    // these tests as skipped. They would otherwise pass there without having proved anything about
    // commas.
    void SetUp() override {
        if (!locale_.active()) GTEST_SKIP() << "no decimal-comma locale could be built (localedef, locales package)";
    }
    DecimalCommaLocale locale_;
};

// Times are in milliseconds and volume 1 is unity gain. A trim_end of 0 means the clip runs to the
// end of its file, so its length is then unknown until the file is measured.
AudioTrackExport track(const std::string& path, double start = 0, double trim_start = 0, double trim_end = 0,
                       double volume = 1, double fade_in = 0, double fade_out = 0) {
    // The values are matched to the fields by position. Six of them are doubles in a row, so
    // reordering the fields of AudioTrackExport would still compile and silently swap meanings
    // here.
    return {path, start, trim_start, trim_end, volume, fade_in, fade_out};
}

// ASSERT macros need a function returning void, so a refused request is recorded with ADD_FAILURE
// and yields an empty vector. The caller's comparison then fails as well, but the error text has
// already been logged.
Words words_of(const EncodeRequest& request) {
    auto result = ffmpeg_arguments(request);
    if (!result.ok()) {
        ADD_FAILURE() << result.error();
        return {};
    }
    return result.value();
}

// The first vector is taken by value and extended as a copy, so shared constants such as kFromRgb
// are never altered.
Words concat(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Words join(std::initializer_list<Words> parts) {
    Words words;
    for (const Words& part : parts) words = concat(words, part);
    return words;
}

// RGB pictures are converted with the matrix the stream is tagged with; YUV frames come converted.
const Words kFromRgb = {"-vf", "scale=out_color_matrix=bt709:out_range=tv"};
// These tags are expected for RGB and YUV input alike; only the conversion filter above depends on
// the input format.
const Words kBt709 = {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};

}  // namespace

TEST_F(UnderDecimalComma, VideoOnlyArgumentsPerCodec) {
    // The output path holds a space and must stay one unquoted word, since the arguments are
    // compared as a vector and not as a shell line.
    EncodeRequest request{"/tmp/scratch dir", "/home/u/My Video.mp4", 30, "h264", 300, {}};
    EXPECT_EQ(words_of(request),
              join({{"-hide_banner", "-v", "error", "-y", "-f", "png_pipe", "-framerate", "30", "-i", "pipe:0", "-c:v",
                     "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt", "yuv420p"},
                    kFromRgb,
                    kBt709,
                    {"-progress", "pipe:1", "-f", "mp4", "/home/u/My Video.mp4"}}));

    // The only track names a missing file, so the result must equal a request without audio: no
    // extra input, no -map, no -shortest and no -t.
    request = {"/tmp/scratch/", "out.webm", 60, "vp9", 10, {track("/does/not/exist.wav")}};
    EXPECT_EQ(words_of(request),
              join({{"-hide_banner", "-v", "error", "-y", "-f", "png_pipe", "-framerate", "60", "-i", "pipe:0", "-c:v",
                     "libvpx-vp9", "-crf", "30", "-b:v", "0", "-pix_fmt", "yuv420p"},
                    kFromRgb,
                    kBt709,
                    {"-progress", "pipe:1", "-f", "webm", "out.webm"}}));
}

TEST_F(UnderDecimalComma, RawFramesAreReadWithTheirSizeAndPixelFormat) {
    EncodeRequest request{"/tmp/scratch", "out.mp4", 30, "h264", 300, {}};
    // A frame size together with a pixel format switches the input from png_pipe to rawvideo. Raw
    // frames carry no header, so both must be given ahead of -i.
    request.frame_width = 1920;
    request.frame_height = 1080;
    for (const std::string format : {"rgba", "yuv420p"}) {
        request.pixel_format = format;
        // The word -pix_fmt appears twice on purpose. Before -i it describes the incoming frames,
        // after the codec it sets the format of the encoded stream.
        Words words = {"-hide_banner", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", format, "-video_size",
                       "1920x1080", "-framerate", "30", "-i", "pipe:0", "-c:v", "libx264", "-preset", "medium", "-crf",
                       "23", "-pix_fmt", "yuv420p"};
        if (format == "rgba") words = concat(words, kFromRgb);
        EXPECT_EQ(words_of(request), join({words, kBt709, {"-progress", "pipe:1", "-f", "mp4", "out.mp4"}})) << format;
    }
    // The request still holds yuv420p from the last pass of the loop, so this check depends on the
    // order of the formats there. Two chroma planes of a quarter size each add half to the luma
    // plane: 2073600 * 3 / 2 = 3110400 bytes.
    EXPECT_EQ(frame_input(request).frame_bytes, 1920u * 1080 * 3 / 2);
    request.pixel_format = "rgba";
    // Four bytes for each pixel: 2073600 * 4 = 8294400.
    EXPECT_EQ(frame_input(request).frame_bytes, 1920u * 1080 * 4);
    EXPECT_EQ(frame_input(request).extension, "rgba");
}

TEST_F(UnderDecimalComma, UnsupportedCodecsStartNothing) {
    // Codec names match exactly: a capital letter, a trailing space, a container name and an empty
    // text are all refused.
    for (const std::string codec : {"H264", "mp4", "av1", "", "vp9 "}) {
        auto result = ffmpeg_arguments({"/tmp/x", "/tmp/x.mp4", 30, codec, 30, {}});
        // ASSERT ends the test here if a codec is accepted, because error() is read next.
        ASSERT_FALSE(result.ok()) << codec;
        EXPECT_EQ(result.error(), "Unsupported codec: " + codec);

        // The same refusal must come back through the result record, with no duration set.
        auto run = encode_frames({"/tmp/x", "/tmp/x.mp4", 30, codec, 30, {}}, nullptr);
        EXPECT_EQ(run.error, "Unsupported codec: " + codec);
        EXPECT_FALSE(run.success);
        EXPECT_FALSE(run.duration_ms);
    }
}

TEST_F(UnderDecimalComma, AudioInputsSeeksAndTheMix) {
    TempFolder folder;
    const std::string a = folder / "audio_0.wav", c = folder / "audio 2.mp3";
    // One byte of text is enough: building the arguments needs the file to exist, not to hold
    // audio that can be decoded.
    export_test::write_text(a, "x");
    export_test::write_text(c, "x");
    const Words head = {"-hide_banner", "-v", "error", "-y", "-f", "png_pipe", "-framerate", "30", "-i", "pipe:0"};

    // Three tracks, the second missing: the third becomes input 2 with label a1.
    EncodeRequest request{"/in", "/out.mp4", 30, "h264", 300,
                          {track(a, 0, 250), track(folder / "gone.wav", 0, 100), track(c, 2000, 0, 0, 0.5)}};
    // Input 0 is the video, so audio inputs count from 1. The trim start of 250 ms becomes a seek
    // placed before its own -i, and the untrimmed track gets none. With normalize=0 amix leaves
    // the track volumes alone. apad never ends by itself, so -shortest and -t bound the output:
    // 300 frames at 30 per second give 10.000.
    EXPECT_EQ(words_of(request),
              join({head,
                    {"-ss", "0.250", "-i", a, "-i", c, "-c:v", "libx264", "-preset", "medium", "-crf", "23", "-pix_fmt",
                     "yuv420p"},
                    kFromRgb,
                    kBt709,
                    {"-c:a", "aac", "-b:a", "192k", "-filter_complex",
                     "[1:a]acopy[a0];[2:a]volume=0.50,adelay=delays=2000:all=1[a1];"
                     "[a0][a1]amix=inputs=2:duration=longest:normalize=0,apad[aout]",
                     "-map", "0:v", "-map", "[aout]", "-shortest", "-t", "10.000", "-progress", "pipe:1", "-f", "mp4",
                     "/out.mp4"}}));

    // One track: its chain, padded with silence to the video's length; VP9 takes Opus.
    request = {"/in", "/out.webm", 24, "vp9", 100, {track(a, 1500.9, 0, 0, 1, 300)}};
    // A single track skips amix but still goes through apad. The delay drops its fraction, 1500.9
    // to 1500, while the length is rounded: 100 / 24 = 4.1667 becomes 4.167.
    EXPECT_EQ(words_of(request),
              join({{"-hide_banner", "-v", "error", "-y", "-f", "png_pipe", "-framerate", "24", "-i", "pipe:0", "-i", a,
                     "-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-pix_fmt", "yuv420p"},
                    kFromRgb,
                    kBt709,
                    {"-c:a", "libopus", "-b:a", "192k", "-filter_complex",
                     "[1:a]afade=t=in:st=0:d=0.300,adelay=delays=1500:all=1[a0];[a0]apad[aout]", "-map", "0:v", "-map",
                     "[aout]", "-shortest", "-t", "4.167", "-progress", "pipe:1", "-f", "webm", "/out.webm"}}));

    // Zero frames: nothing to cut at, the shortest stream ends the output.
    request = {"/in", "/out.mp4", 30, "h264", 0, {track(a)}};
    Words words = words_of(request);
    // Whole words are compared, so -shortest is not counted as -t.
    EXPECT_EQ(std::count(words.begin(), words.end(), "-t"), 0);
    EXPECT_EQ(std::count(words.begin(), words.end(), "-shortest"), 1);
}

TEST_F(UnderDecimalComma, TrackChains) {
    using Clip = std::optional<double>;
    // The position counts from 0 among the tracks that are kept. It gives the output label
    // directly and the input number plus one, so position 1 reads [2:a] and writes [a1].
    struct Case {
        AudioTrackExport track;
        std::size_t position;
        Clip clip_ms;
        std::string chain;
    };
    // Order matters within a chain. Fades are timed from the start of the clip, so they come
    // before the delay: a 6000 ms clip delayed by 4000 fades out at 5.000, not 9.000. A negative
    // start is cut off after the fade-in, so a 1000 ms fade begun 500 ms early is already half
    // done when the video starts. A chain with nothing to do still needs a filter between its
    // labels, hence acopy.
    const std::vector<Case> cases = {
        {track("f"), 0, {}, "[1:a]acopy[a0]"},
        {track("f", 0, 0, 0, 1.005), 0, {}, "[1:a]acopy[a0]"},
        {track("f", 0, 0, 0, 0.99), 0, {}, "[1:a]volume=0.99[a0]"},
        {track("f", 0, 0, 0, 0), 0, {}, "[1:a]volume=0.00[a0]"},
        {track("f", 0, 0, 0, -0.5), 0, {}, "[1:a]volume=0.00[a0]"},
        {track("f", 0, 0, 0, 2.345), 0, {}, "[1:a]volume=2.35[a0]"},
        // The delay reaches every channel of the file, however many it has.
        {track("f", 2000, 0, 0, 0.5), 1, {}, "[2:a]volume=0.50,adelay=delays=2000:all=1[a1]"},
        {track("f", 1500.9), 2, {}, "[3:a]adelay=delays=1500:all=1[a2]"},
        {track("f", 0, 0, 0, 1, 1500), 0, {}, "[1:a]afade=t=in:st=0:d=1.500[a0]"},
        {track("f", 4000, 0, 0, 1, 0, 1000), 0, 6000, "[1:a]afade=t=out:st=5.000:d=1.000,adelay=delays=4000:all=1[a0]"},
        // The trim end cuts the clip; the fade-out ends there.
        {track("f", 0, 2000, 8000, 1, 0, 500), 0, 6000, "[1:a]atrim=duration=6.000,afade=t=out:st=5.500:d=0.500[a0]"},
        {track("f", 0, 500, 1500), 0, 1000, "[1:a]atrim=duration=1.000[a0]"},
        // A fade-out as long as the clip, or longer, fades the whole clip.
        {track("f", 0, 2000, 8000, 1, 0, 6000), 0, 6000, "[1:a]atrim=duration=6.000,afade=t=out:st=0.000:d=6.000[a0]"},
        {track("f", 0, 2000, 8000, 1, 0, 7000), 0, 6000, "[1:a]atrim=duration=6.000,afade=t=out:st=0.000:d=6.000[a0]"},
        // Fades that together outlast the clip are shortened in proportion: 3000 + 1000 in 2000.
        {track("f", 0, 0, 2000, 1, 3000, 1000), 0, 2000,
         "[1:a]atrim=duration=2.000,afade=t=in:st=0:d=1.500,afade=t=out:st=1.500:d=0.500[a0]"},
        // Length unknown: a fade-in still plays, a fade-out has nothing to end at.
        {track("f", 0, 0, 0, 1, 200, 1000), 0, {}, "[1:a]afade=t=in:st=0:d=0.200[a0]"},
        {track("f", 250, 0, 0, 0.5, 100, 200), 0, 750,
         "[1:a]volume=0.50,afade=t=in:st=0:d=0.100,afade=t=out:st=0.550:d=0.200,adelay=delays=250:all=1[a0]"},
        // A track that begins before the video is heard from the video's start, part-way into its clip.
        {track("f", -500, 0, 3000, 1, 1000), 0, 3000,
         "[1:a]atrim=duration=3.000,afade=t=in:st=0:d=1.000,atrim=start=0.500,asetpts=PTS-STARTPTS[a0]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(track_chain(c.track, c.position, c.clip_ms), c.chain);
    }
}

TEST_F(UnderDecimalComma, ClipLengthsAndFadesAsThePreviewPlaysThem) {
    // A trim end decides the length even when the file's length is known. Without one, the length
    // is the file's minus the trim start, 12500 - 2000 = 10500, or unknown if the file's is.
    EXPECT_EQ(clip_length_ms(track("f", 0, 500, 1500), std::nullopt), 1000);
    EXPECT_EQ(clip_length_ms(track("f", 0, 500, 1500), 9000), 1000);
    EXPECT_EQ(clip_length_ms(track("f", 0, 2000, 0), 12500), 10500);
    EXPECT_EQ(clip_length_ms(track("f", 0, 2000, 0), std::nullopt), std::nullopt);
    struct Case {
        double in, out, clip, fitted_in, fitted_out;
    };
    // Fades are scaled by clip / (in + out) when they do not fit: 2000 / 4000 halves 3000 and
    // 1000. A negative fade counts as 0, so -5 and 100 in 50 give 0 and 50. An empty clip must
    // give zeros, not the result of a division by zero.
    for (const Case& c : {Case{1000, 2000, 10000, 1000, 2000}, Case{3000, 1000, 2000, 1500, 500},
                          Case{0, 7000, 6000, 0, 6000}, Case{-5, 100, 50, 0, 50}, Case{100, 100, 0, 0, 0}}) {
        FadeLengths fitted = fit_fades(c.in, c.out, c.clip);
        EXPECT_DOUBLE_EQ(fitted.fade_in_ms, c.fitted_in) << c.in << " " << c.out << " " << c.clip;
        EXPECT_DOUBLE_EQ(fitted.fade_out_ms, c.fitted_out) << c.in << " " << c.out << " " << c.clip;
    }
}

TEST_F(UnderDecimalComma, TheFileLengthPlacesAFadeOutWhenTheClipRunsToTheFileEnd) {
    TempFolder folder;
    const std::string a = folder / "audio_0.wav";
    export_test::write_text(a, "x");
    std::vector<std::string> probed;
    // The probe notes each file it is asked about, so the test can check when a length is
    // requested as well as how it is used.
    auto probe = [&](const std::string& file) -> std::optional<double> {
        probed.push_back(file);
        return 12500;
    };
    // Returns the word after -filter_complex, or an empty text when the option is absent. Each
    // request has 300 frames at 30 per second, a video of 10000 ms. That is why a track of unknown
    // length starting at 4000 counts as 6000 ms long and its 1000 ms fade-out starts at 5.000.
    auto graph_of = [&](const AudioTrackExport& t, const DurationProbe& p) {
        auto words = ffmpeg_arguments({"/in", "/out.mp4", 30, "h264", 300, {t}}, "/out.part", p);
        auto at = std::find(words.value().begin(), words.value().end(), "-filter_complex");
        return at == words.value().end() ? std::string() : *(at + 1);
    };
    // The preview fades out at the file's end, 12500 - 2000 ms into the clip.
    EXPECT_EQ(graph_of(track(a, 0, 2000, 0, 1, 0, 1000), probe), "[1:a]afade=t=out:st=9.500:d=1.000[a0];[a0]apad[aout]");
    // Exactly one request for this one track. The list is never cleared, so the later size check
    // covers the calls made in between too.
    EXPECT_EQ(probed, std::vector<std::string>{a});
    // A known trim end, or no fade: the file's length is not asked for.
    graph_of(track(a, 0, 2000, 3000, 1, 0, 1000), probe);
    graph_of(track(a), probe);
    EXPECT_EQ(probed.size(), 1u);
    // Without a length, the fade-out ends with the video, as far as the track reaches into it.
    EXPECT_EQ(graph_of(track(a, 4000, 0, 0, 1, 0, 1000), [](const std::string&) { return std::nullopt; }),
              "[1:a]afade=t=out:st=5.000:d=1.000,adelay=delays=4000:all=1[a0];[a0]apad[aout]");
    // Nothing left to play after the trim start: the track is silent, as in the preview.
    EXPECT_EQ(graph_of(track(a, 0, 13000, 0, 1, 0, 1000), probe), "");
    // A trim end equal to the trim start leaves an empty clip. The track is dropped, and with it
    // the whole filter graph.
    EXPECT_EQ(graph_of(track(a, 0, 1500, 1500), probe), "");
}

TEST_F(UnderDecimalComma, NumberTexts) {
    EXPECT_EQ(seconds_text(1500), "1.500");
    EXPECT_EQ(seconds_text(250), "0.250");
    // Less than half a millisecond rounds down to zero at three decimals.
    EXPECT_EQ(seconds_text(0.4), "0.000");
    // Large values must show neither an exponent nor grouping marks.
    EXPECT_EQ(seconds_text(1e12), "1000000000.000");
    EXPECT_EQ(fixed(0.5, 2), "0.50");
    // A small negative value that rounds to zero must lose its sign too, so "-0.00" never appears.
    EXPECT_EQ(fixed(-0.001, 2), "0.00");
    EXPECT_EQ(parse_f32("24.5"), 24.5f);
    EXPECT_EQ(parse_f32("+3"), 3.0f);
    // The whole text has to be a number. A parser that followed the locale would read 24.5 here,
    // and one that stopped at the comma would read 24.
    EXPECT_EQ(parse_f32("24,5"), std::nullopt);
    EXPECT_EQ(parse_f32("N/A"), std::nullopt);
    EXPECT_EQ(parse_u32("+42"), 42u);
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    // One past the largest 32-bit value is refused, not wrapped to 0. The same holds for -1, which
    // the C function strtoul would turn into a huge number.
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_u32("-1"), std::nullopt);
    EXPECT_EQ(parse_u32(""), std::nullopt);
}

TEST_F(UnderDecimalComma, ProgressReports) {
    struct Case {
        std::uint32_t total;
        std::vector<std::string> lines;
        std::vector<std::string> reports;  // each report as JSON text
    };
    // A progress line triggers the report, whatever its value; other lines only update what the
    // parser holds. The text 33.333336 pins the arithmetic: in single precision, 100 / 300 is
    // rounded first and then multiplied by 100. A total of 0 gives 0.0 percent, and 330 of 300
    // gives 110.0 with no cap. Keys are case-sensitive, and out_time_ms and out_time_us do not set
    // the encoded time.
    const std::vector<Case> cases = {
        {300, {"frame=150", "fps=24.5", "out_time=00:00:05.000000", "progress=continue"},
         {R"({"frames_encoded":150,"total_frames":300,"percentage":50.0,"fps":24.5,"time_encoded":"00:00:05.000000"})"}},
        {300, {"frame=100", "progress=end"},
         {R"({"frames_encoded":100,"total_frames":300,"percentage":33.333336,"fps":0.0,"time_encoded":""})"}},
        {0, {"frame=12", "progress=continue"},
         {R"({"frames_encoded":12,"total_frames":0,"percentage":0.0,"fps":0.0,"time_encoded":""})"}},
        {300, {"frame=330", "progress=end"},
         {R"({"frames_encoded":330,"total_frames":300,"percentage":110.0,"fps":0.0,"time_encoded":""})"}},
        // Unreadable values keep the earlier ones; padded values are trimmed.
        {100, {"frame=40", "fps=12.5", "progress=continue", "frame=N/A", "fps=N/A", "progress=continue", "frame=-1",
               "frame= 42 ", "out_time_ms=5000000", "out_time_us=5000000", "out_time= 00:00:01.5 ", "progress=x"},
         {R"({"frames_encoded":40,"total_frames":100,"percentage":40.0,"fps":12.5,"time_encoded":""})",
          R"({"frames_encoded":40,"total_frames":100,"percentage":40.0,"fps":12.5,"time_encoded":""})",
          R"({"frames_encoded":42,"total_frames":100,"percentage":42.0,"fps":12.5,"time_encoded":"00:00:01.5"})"}},
        {10, {"frame", "fps", "progress", "bitrate=1kbits/s", "Frame=3", "speed=1x"}, {}},
    };
    for (const auto& c : cases) {
        // A new parser for each case, but one for all its lines, since values must carry over from
        // one report to the next.
        ProgressParser parser(c.total);
        std::vector<std::string> reports;
        for (const auto& line : c.lines) {
            if (auto report = parser.feed(line)) reports.push_back(to_ordered_json(*report).dump());
        }
        EXPECT_EQ(reports, c.reports) << c.lines.front();
    }
}

TEST_F(UnderDecimalComma, RecordsKeepTheirKeyOrderAndFloatTexts) {
    // Fields without a value are written as null and not left out, so a reader finds the same keys
    // in success and failure.
    EncoderResult ok{true, "/out.mp4", std::nullopt, 1234, 5678};
    EXPECT_EQ(to_ordered_json(ok).dump(),
              R"({"success":true,"output_path":"/out.mp4","error":null,"duration_ms":1234,"file_size_bytes":5678})");
    EXPECT_EQ(to_ordered_json(EncoderResult::failure("boom")).dump(),
              R"({"success":false,"output_path":null,"error":"boom","duration_ms":null,"file_size_bytes":null})");
    FFmpegStatus status{true, "5.1.9-0+deb12u1", "/usr/bin/ffmpeg", std::nullopt};
    EXPECT_EQ(to_ordered_json(status).dump(),
              R"({"available":true,"version":"5.1.9-0+deb12u1","path":"/usr/bin/ffmpeg","error":null})");
    // JSON has no infinity or NaN, so both become null.
    EXPECT_EQ(float32_json(std::numeric_limits<float>::infinity()).dump(), "null");
    EXPECT_EQ(float32_json(std::numeric_limits<float>::quiet_NaN()).dump(), "null");
    // Widening 0.1f to double would print 0.10000000149011612; the shortest text that identifies
    // the float is expected instead.
    EXPECT_EQ(float32_json(0.1f).dump(), "0.1");
}

// A plain TEST without the fixture, so it also runs where no decimal-comma locale can be built.
TEST(EncoderText, VersionWordAndExitStatus) {
    struct Case {
        std::string output;
        std::string version;
    };
    // The version is the third word of the first line, with no check of the first two. A no-break
    // space separates words as well, and an invalid byte inside the word becomes U+FFFD. A third
    // word on the next line does not count.
    const std::vector<Case> cases = {
        {"ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026\nbuilt with gcc\n", "5.1.9-0+deb12u1"},
        {"ffmpeg version n6.1-static-abc https://x\r\nmore", "n6.1-static-abc"},
        {"  \t ffmpeg   version\u00a07.0\n", "7.0"},
        {"", "unknown"},
        {"ffmpeg version\nthird word on line two", "unknown"},
        {"a b c\xff d", "c\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(version_word(c.output), c.version) << c.output;

    // The numbers are raw wait statuses as Linux encodes them: the exit code sits in the second
    // byte, so 1 << 8 is exit code 1. The low seven bits hold a signal, and 0x80 marks a core
    // dump.
    EXPECT_EQ(ExitStatus{0}.describe(), "exit status: 0");
    EXPECT_EQ(ExitStatus{1 << 8}.describe(), "exit status: 1");
    EXPECT_EQ(ExitStatus{9}.describe(), "signal: 9 (SIGKILL)");
    EXPECT_EQ(ExitStatus{11 | 0x80}.describe(), "signal: 11 (SIGSEGV) (core dumped)");
    EXPECT_TRUE(ExitStatus{0}.success());
    EXPECT_FALSE(ExitStatus{9}.success());

    // Each byte that can never start a character gets its own replacement, while the cut-off
    // sequence e2 82 gets a single one for both bytes.
    EXPECT_EQ(utf8_lossy("ok \xc3\xa9 \xff\xfe \xe2\x82"), "ok \xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd");
    // The ideographic space and the no-break space are stripped at the ends; the space inside
    // stays.
    EXPECT_EQ(trim_unicode_whitespace("\u3000 a b\u00a0\n"), "a b");
}
