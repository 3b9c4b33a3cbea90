// The encoding run against the real FFmpeg (small frames, a few seconds) and
// against stand-in scripts for the failure shapes.
#include "render/encoder/encode.h"
#include "render/encoder/ffmpeg.h"
#include "render/encoder/frame_feed.h"
#include "render/encoder/scratch.h"
#include "render/encoder/text.h"

#include "export_test_support.h"

#include <signal.h>

#include <charconv>
#include <cmath>
#include <cstdio>

using namespace vorlane::render::encoder;
using export_test::TempFolder;
using export_test::write_script;
using nlohmann::json;

namespace {

std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Number texts for and from FFmpeg: some tests run under a decimal-comma locale.
double number(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string decimal(double value) { return fixed(value, 3); }

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// `count` PNG frames named like the exporter names them, each far from its
// neighbours (a ramp whose level jumps from frame to frame), so that a frame out
// of place shows.
void make_frames(const std::string& dir, int count, int rate) {
    run("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=" + std::to_string(rate) +
        ",format=gray,geq=lum='mod(N*40+X,256)',format=rgb24\" -frames:v " + std::to_string(count) + " '" + dir +
        "/frame_%04d.png'");
}

void make_tone(const std::string& path, double seconds, int frequency = 440) {
    run("ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=44100:duration=" +
        decimal(seconds) + " '" + path + "'");
}

json probe(const std::string& path) {
    std::string text = run_output("ffprobe -v error -count_frames -print_format json -show_format -show_streams '" +
                                  path + "'");
    return json::parse(text, nullptr, false);
}

std::vector<json> streams_of(const json& info, const std::string& type) {
    std::vector<json> out;
    for (const auto& s : info["streams"]) {
        if (s["codec_type"] == type) out.push_back(s);
    }
    return out;
}

// Loudest sample level (dB) of the output's sound between `from` and `to` seconds.
double max_volume(const std::string& path, double from, double to) {
    std::string text = run_output("ffmpeg -v info -ss " + decimal(from) + " -to " + decimal(to) + " -i '" +
                                  path + "' -vn -af volumedetect -f null - 2>&1");
    auto at = text.find("max_volume: ");
    if (at == std::string::npos) return -1000;
    std::string level = text.substr(at + 12, text.find(' ', at + 12) - at - 12);
    return number(level);
}

struct Recorded {
    std::vector<EncoderProgress> reports;
    ProgressCallback callback() {
        return [this](const EncoderProgress& p) { reports.push_back(p); };
    }
};

class RealFFmpeg : public ::testing::Test {
protected:
    void SetUp() override {
        frames_dir_ = folder_ / "frames";
        std::filesystem::create_directory(frames_dir_);
        make_frames(frames_dir_, kFrames, kRate);
    }
    static constexpr int kFrames = 75;
    static constexpr int kRate = 30;
    static constexpr double kSeconds = 2.5;
    TempFolder folder_;
    std::string frames_dir_;
};

void expect_video(const json& info, const std::string& codec, int frames, int rate) {
    auto video = streams_of(info, "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], codec);
    EXPECT_EQ(video[0]["pix_fmt"], "yuv420p");
    EXPECT_EQ(video[0]["r_frame_rate"], std::to_string(rate) + "/1");
    EXPECT_EQ(video[0]["nb_read_frames"], std::to_string(frames));
    double duration = number(info["format"]["duration"].get<std::string>());
    EXPECT_NEAR(duration, static_cast<double>(frames) / rate, 1.0 / rate) << info["format"].dump();
}

void expect_progress_in_order(const std::vector<EncoderProgress>& reports, std::uint32_t frames) {
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].frames_encoded, reports[i].frames_encoded);
    }
    EXPECT_EQ(reports.back().frames_encoded, frames);
    EXPECT_EQ(reports.back().total_frames, frames);
    EXPECT_FLOAT_EQ(reports.back().percentage, 100.0f);
}

}  // namespace

TEST_F(RealFFmpeg, Mp4AndWebmWithOneDelayedFadedTrack) {
    const std::string tone = folder_ / "audio_0.wav";
    make_tone(tone, 4);
    const AudioTrackExport track{tone, 500, 250, 0, 0.8, 300, 400};
    struct Case {
        std::string codec, file, video_codec, audio_codec;
    };
    for (const Case& c : {Case{"h264", "out put.mp4", "h264", "aac"}, Case{"vp9", "out put.webm", "vp9", "opus"}}) {
        Recorded recorded;
        const std::string output = folder_ / c.file;
        EncoderResult result = encode_frames({frames_dir_, output, kRate, c.codec, kFrames, {track}}, recorded.callback());
        ASSERT_TRUE(result.success) << result.error.value_or("");
        EXPECT_EQ(result.output_path, output);
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_TRUE(result.duration_ms);
        EXPECT_EQ(result.file_size_bytes, std::filesystem::file_size(output));

        json info = probe(output);
        expect_video(info, c.video_codec, kFrames, kRate);
        auto audio = streams_of(info, "audio");
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0]["codec_name"], c.audio_codec);
        expect_progress_in_order(recorded.reports, kFrames);
        // Silence before the track's start, sound after it.
        EXPECT_LT(max_volume(output, 0.0, 0.4), -60);
        EXPECT_GT(max_volume(output, 1.0, 2.0), -40);
    }
}

TEST_F(RealFFmpeg, ShortTracksNeitherShortenTheVideoNorSilenceTheMix) {
    const std::string short_tone = folder_ / "audio_0.wav", late_tone = folder_ / "audio_1.wav";
    make_tone(short_tone, 0.5);
    make_tone(late_tone, 0.6, 880);

    // One track much shorter than the video: the video keeps its length.
    std::string output = folder_ / "short.mp4";
    EncoderResult result = encode_frames({frames_dir_, output, kRate, "h264", kFrames, {{short_tone, 0, 0, 0, 1, 0, 0}}}, {});
    ASSERT_TRUE(result.success) << result.error.value_or("");
    json info = probe(output);
    expect_video(info, "h264", kFrames, kRate);
    ASSERT_EQ(streams_of(info, "audio").size(), 1u);
    EXPECT_GT(max_volume(output, 0.0, 0.4), -40);
    EXPECT_LT(max_volume(output, 1.0, 2.4), -60);

    // The first track ends before the second starts: the second is still heard.
    output = folder_ / "mix.webm";
    result = encode_frames({frames_dir_, output, kRate, "vp9", kFrames,
                            {{short_tone, 0, 0, 0, 1, 0, 0}, {late_tone, 1500, 0, 0, 1, 0, 0}}},
                           {});
    ASSERT_TRUE(result.success) << result.error.value_or("");
    info = probe(output);
    expect_video(info, "vp9", kFrames, kRate);
    EXPECT_GT(max_volume(output, 1.6, 2.0), -30);
}

TEST_F(RealFFmpeg, AFailureCarriesFFmpegsOwnReason) {
    const std::string output = folder_ / "no such folder/out.mp4";
    EncoderResult result = encode_frames({frames_dir_, output, kRate, "h264", kFrames, {}}, {});
    ASSERT_FALSE(result.success);
    const std::string prefix = "FFmpeg exited with status: exit status: ";
    ASSERT_EQ(result.error->rfind(prefix, 0), 0u) << *result.error;
    EXPECT_NE(result.error->find("No such file or directory"), std::string::npos) << *result.error;
}

TEST(LastErrorLine, TakesTheLastNonEmptyLineTrimmedAndBounded) {
    EXPECT_EQ(last_error_line(""), "");
    EXPECT_EQ(last_error_line("\n\r\n  \n"), "");
    EXPECT_EQ(last_error_line("a\nb\n"), "b");
    EXPECT_EQ(last_error_line("frame=1\rframe=2\r  Conversion failed!  \n"), "Conversion failed!");
    EXPECT_EQ(last_error_line("bad \xff byte"), "bad \xEF\xBF\xBD byte");
    std::string long_line(1000, 'x');
    EXPECT_EQ(last_error_line(long_line), std::string(kMaxErrorLine, 'x') + "...");
}

TEST_F(RealFFmpeg, NoAudioTrackAndMissingAudioFiles) {
    for (const auto& tracks : {std::vector<AudioTrackExport>{},
                               std::vector<AudioTrackExport>{{folder_ / "gone.wav", 0, 0, 0, 1, 0, 0}}}) {
        Recorded recorded;
        const std::string output = folder_ / "silent.mp4";
        EncoderResult result = encode_frames({frames_dir_, output, kRate, "h264", kFrames, tracks}, recorded.callback());
        ASSERT_TRUE(result.success) << result.error.value_or("");
        json info = probe(output);
        expect_video(info, "h264", kFrames, kRate);
        EXPECT_TRUE(streams_of(info, "audio").empty());
        expect_progress_in_order(recorded.reports, kFrames);
    }
}

TEST_F(RealFFmpeg, NumbersReachFFmpegWithADecimalPointUnderADecimalCommaLocale) {
    export_test::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale could be built";
    const std::string tone = folder_ / "audio_0.wav";
    make_tone(tone, 3);
    const std::string output = folder_ / "comma.mp4";
    EncoderResult result = encode_frames({frames_dir_, output, kRate, "h264", kFrames, {{tone, 1250.5, 500.25, 2500.5, 0.55, 250.5, 500.5}}}, {});
    ASSERT_TRUE(result.success) << result.error.value_or("");
    expect_video(probe(output), "h264", kFrames, kRate);
}

// The page writes frames while FFmpeg already runs: the run feeds each one as soon
// as it is whole and waits for those still to come.
TEST_F(RealFFmpeg, FramesThatArriveDuringTheRunAreEncodedInOrder) {
    const std::string dir = folder_ / "arriving";
    std::filesystem::create_directory(dir);
    const std::string output = folder_ / "arriving.mp4";
    Recorded recorded;
    auto run = std::async(std::launch::async, [&] {
        return encode_frames({dir, output, kRate, "h264", kFrames, {}}, recorded.callback());
    });
    auto copy = [&](int number) {
        const std::string name = frame_file("", static_cast<std::uint32_t>(number));
        std::string bytes = export_test::read_file(frames_dir_ + "/" + name);
        ASSERT_TRUE(write_frame(dir + "/" + name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())).ok());
    };
    for (int number = 1; number < kFrames; ++number) copy(number);
    // One frame short, the run goes on waiting for it.
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    copy(kFrames);
    EncoderResult result = run.get();
    ASSERT_TRUE(result.success) << result.error.value_or("");
    expect_video(probe(output), "h264", kFrames, kRate);
    expect_progress_in_order(recorded.reports, kFrames);

    // Every frame of the video against the frame written in its place: the worst
    // one is near the encoder's loss (about 48 dB); one out of place scores about 10.
    std::string compared = run_output("ffmpeg -v info -i '" + output + "' -framerate 30 -i '" + frames_dir_ +
                                      "/frame_%04d.png' -lavfi psnr -f null - 2>&1");
    auto at = compared.find(" min:");
    ASSERT_NE(at, std::string::npos) << compared;
    EXPECT_GT(number(compared.substr(at + 5)), 30) << compared;
}

TEST_F(RealFFmpeg, FramesThatNeverComeFailTheRunAndStopFFmpeg) {
    struct Case {
        std::string name;
        bool remove_folder;
        std::chrono::milliseconds limit;
        std::string error;
    };
    const std::vector<Case> cases = {
        // The folder goes while the run waits (the frame it waits for depends on how fast it got the first ten).
        {"removed", true, kFrameWaitLimit, " never arrived: the frame folder was removed"},
        {"idle", false, std::chrono::milliseconds(1500), "Frame 11 did not arrive within 1 s"},
    };
    for (const auto& c : cases) {
        const std::string dir = folder_ / c.name;
        std::filesystem::create_directory(dir);
        for (int number = 1; number <= 10; ++number) {
            const std::string name = frame_file("", static_cast<std::uint32_t>(number));
            std::filesystem::copy_file(frames_dir_ + "/" + name, dir + "/" + name);
        }
        EncodeRequest request{dir, folder_ / (c.name + ".mp4"), kRate, "h264", kFrames, {}};
        request.frame_wait_limit = c.limit;
        auto run = std::async(std::launch::async, [&] { return encode_frames(request, {}); });
        if (c.remove_folder) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::filesystem::remove_all(dir);
        }
        EncoderResult result = run.get();
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_NE(result.error.value_or("").find(c.error), std::string::npos) << c.name << ": " << result.error.value_or("");
        EXPECT_EQ(result.error.value_or("").rfind("Frame ", 0), 0u) << c.name;
    }
}

TEST(FrameArrivals, AFileIsReadyOnlyOnceItsWriterHasFinished) {
    TempFolder folder;
    const std::string dir = folder.path().string(), path = frame_file(dir, 1);
    auto wait = [&](std::chrono::milliseconds limit) {
        return FrameArrivals::instance().wait_for(path, dir, {}, limit);
    };
    EXPECT_EQ(wait(std::chrono::milliseconds(50)), FrameArrivals::Wait::Idle);
    std::future<FrameArrivals::Wait> waiting;
    {
        FrameArrivals::Writing writing(FrameArrivals::instance(), path);
        export_test::write_text(path, "half");
        waiting = std::async(std::launch::async, [&] { return wait(std::chrono::seconds(30)); });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    }
    // The end of the write wakes the waiter.
    EXPECT_EQ(waiting.get(), FrameArrivals::Wait::Ready);
    EXPECT_EQ(FrameArrivals::instance().wait_for(path, dir, [] { return true; }, std::chrono::seconds(1)),
              FrameArrivals::Wait::Stopped);
    const std::string gone = dir + "/gone";
    EXPECT_EQ(FrameArrivals::instance().wait_for(frame_file(gone, 1), gone, {}, std::chrono::seconds(1)),
              FrameArrivals::Wait::Gone);
}

// Stand-in FFmpeg programs for the shapes the real one cannot be made to take on demand.
class FakeFFmpeg : public ::testing::Test {
protected:
    // An empty frame folder: the stand-ins read no frames, and the run waits for none they did not ask for.
    void SetUp() override { std::filesystem::create_directory(folder_ / "frames"); }
    void TearDown() override { set_ffmpeg_candidates({}); }
    std::string use(const std::string& body) {
        std::string path = write_script(folder_, "ffmpeg", body);
        set_ffmpeg_candidates({path});
        return path;
    }
    EncodeRequest request(std::vector<AudioTrackExport> tracks = {}) {
        return {folder_ / "frames", folder_ / "my output.mp4", 30, "h264", 300, std::move(tracks)};
    }
    TempFolder folder_;
};

TEST_F(FakeFFmpeg, ExitStatusesAndProgressLines) {
    const std::string progress = "printf 'frame=30\\r\\nfps=29.5\\r\\nout_time=00:00:01.000000\\r\\nprogress=continue\\r\\n'; ";
    struct Case {
        std::string body;
        bool success;
        std::string error;
        std::size_t reports;
    };
    const std::vector<Case> cases = {
        {progress + "exit 1", false, "FFmpeg exited with status: exit status: 1", 1},
        {progress + "exit 3", false, "FFmpeg exited with status: exit status: 3", 1},
        // The last line of the error output says why, whatever came before it or after it.
        {progress + "printf 'ffmpeg version x\\nUnknown encoder \\047libx264\\047\\r\\n\\n' >&2; exit 1", false,
         "FFmpeg exited with status: exit status: 1: Unknown encoder 'libx264'", 1},
        {progress + "kill -9 $$", false, "FFmpeg exited with status: signal: 9 (SIGKILL)", 1},
        {progress + "kill -15 $$", false, "FFmpeg exited with status: signal: 15 (SIGTERM)", 1},
        // Status 0 without an output file: a success without a size.
        {progress + "printf 'frame=300\\nprogress=end'", true, "", 2},
        {"exit 0", true, "", 0},
        // A line that is not UTF-8 ends the reading; the exit status still decides.
        {"printf 'progress=continue\\n\\377\\nprogress=end\\n'; exit 0", true, "", 1},
    };
    for (const auto& c : cases) {
        use(c.body);
        Recorded recorded;
        EncoderResult result = encode_frames(request(), recorded.callback());
        EXPECT_EQ(result.success, c.success) << c.body;
        EXPECT_EQ(result.error.value_or(""), c.error) << c.body;
        EXPECT_TRUE(result.duration_ms) << c.body;
        EXPECT_EQ(result.file_size_bytes, std::nullopt) << c.body;
        EXPECT_EQ(result.output_path, c.success ? std::optional<std::string>(folder_ / "my output.mp4") : std::nullopt);
        ASSERT_EQ(recorded.reports.size(), c.reports) << c.body;
        if (c.reports > 0 && c.body.rfind("printf 'frame=30", 0) == 0) {
            EXPECT_EQ(recorded.reports[0].frames_encoded, 30u);
            EXPECT_FLOAT_EQ(recorded.reports[0].fps, 29.5f);
            EXPECT_EQ(recorded.reports[0].time_encoded, "00:00:01.000000");
            EXPECT_FLOAT_EQ(recorded.reports[0].percentage, 10.0f);
        }
    }
}

TEST_F(FakeFFmpeg, ArgumentsArriveAsSeparateWordsWithoutAShell) {
    const std::string tone = folder_ / "a track; rm -rf $HOME.wav";
    export_test::write_text(tone, "x");
    use("for word in \"$@\"; do printf '%s\\n' \"$word\"; last=$word; done > '" + (folder_ / "args.txt") +
        "'; printf 'x' > \"$last\"");
    EncoderResult result = encode_frames(request({{tone, 0, 0, 0, 1, 0, 0}}), {});
    ASSERT_TRUE(result.success) << result.error.value_or("");
    EXPECT_EQ(result.file_size_bytes, 1u);
    std::string args = export_test::read_file(folder_ / "args.txt");
    EXPECT_NE(args.find("\n-i\n" + tone + "\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\n" + (folder_ / "my output.mp4") + "\n"), std::string::npos) << args;
}

TEST_F(FakeFFmpeg, AProgramThatCannotStart) {
    const std::string path = folder_ / "ffmpeg";
    export_test::write_text(path, "not executable");
    set_ffmpeg_candidates({path});
    EncoderResult result = encode_frames(request(), {});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Failed to start FFmpeg at '" + path + "': Permission denied (os error 13)");
    EXPECT_EQ(result.duration_ms, std::nullopt);
    EXPECT_EQ(result.output_path, std::nullopt);
}

TEST_F(FakeFFmpeg, ACancelEndsFFmpegEvenWhenItIgnoresTerminate) {
    const std::string pid_file = folder_ / "pid";
    for (const std::string trap : {"", "trap '' TERM; "}) {
        use(trap + "echo $$ > '" + pid_file + "'; printf 'frame=1\\nprogress=continue\\n'; while :; do sleep 0.05; done");
        std::atomic<bool> cancel{false};
        Recorded recorded;
        auto on_progress = [&](const EncoderProgress& p) {
            recorded.reports.push_back(p);
            cancel = true;
        };
        EncoderResult result = encode_frames(request(), on_progress, [&] { return cancel.load(); });
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error, kEncodingCancelled);
        EXPECT_TRUE(result.duration_ms);
        EXPECT_EQ(recorded.reports.size(), 1u);
        pid_t pid = std::stoi(export_test::read_file(pid_file));
        EXPECT_NE(::kill(pid, 0), 0) << "FFmpeg still runs with trap [" << trap << "]";
    }
}
