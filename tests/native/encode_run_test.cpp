// The encoding run against the real FFmpeg (small frames, a few seconds) and
// against stand-in scripts for the failure shapes.
#include "render/encoder/encode.h"
#include "render/encoder/ffmpeg.h"
#include "render/encoder/frame_feed.h"
#include "render/encoder/scratch.h"
#include "render/encoder/text.h"

#include "export_test_support.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <filesystem>
#include <thread>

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
    // Tagged as it is converted: players that read the tags and players that assume HD conventions agree.
    EXPECT_EQ(video[0]["color_space"], "bt709");
    EXPECT_EQ(video[0]["color_primaries"], "bt709");
    EXPECT_EQ(video[0]["color_transfer"], "bt709");
    EXPECT_EQ(video[0]["color_range"], "tv");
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
    // A frame that is no picture: FFmpeg's own words say so.
    const std::string output = folder_ / "out.mp4", broken = folder_ / "broken";
    std::filesystem::create_directory(broken);
    export_test::write_text(frame_file(broken, 1), "not a picture");
    EncoderResult result = encode_frames({broken, output, kRate, "h264", 1, {}}, {});
    ASSERT_FALSE(result.success);
    const std::string prefix = "FFmpeg exited with status: exit status: ";
    ASSERT_EQ(result.error->rfind(prefix, 0), 0u) << *result.error;
    EXPECT_NE(result.error->find("Invalid PNG signature"), std::string::npos) << *result.error;

    // An output folder that does not exist: nothing is started.
    result = encode_frames({frames_dir_, folder_ / "no such folder/out.mp4", kRate, "h264", kFrames, {}}, {});
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error, "Failed to create output file: No such file or directory (os error 2) at path \"" +
                                (folder_ / "no such folder/out.mp4") + "\"");
    EXPECT_EQ(result.duration_ms, std::nullopt);
}

namespace {

// A file system a few pages small, mounted on `dir` for the object's life.
// Mounting needs root (as in CI); elsewhere `error` says why it could not be.
class SmallDisk {
public:
    SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string dir_;
    bool mounted_ = false;
    std::string error_;
};

// The names in `dir` other than `keep`: what a run left beside the target.
std::vector<std::string> other_files(const std::string& dir, const std::string& keep) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace

// The disk fills while FFmpeg writes the file's ending: FFmpeg exits 0 all the
// same. The run fails with FFmpeg's reason and the earlier video stays.
TEST_F(RealFFmpeg, AFullDiskFailsTheRunAndKeepsTheEarlierVideo) {
    const std::string disk = folder_ / "disk";
    std::filesystem::create_directory(disk);
    // Two pages: one for the earlier video, one for the new one, which needs two.
    SmallDisk small(disk, "8k");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root): " << small.error();
    const std::string target = disk + "/out.mp4";
    export_test::write_text(target, "the user's earlier video");
    EncoderResult result = encode_frames({frames_dir_, target, kRate, "h264", kFrames, {}}, {});
    ASSERT_FALSE(result.success);
    EXPECT_NE(result.error.value_or("").find("No space left on device"), std::string::npos) << *result.error;
    EXPECT_EQ(result.output_path, std::nullopt);
    EXPECT_EQ(export_test::read_file(target), "the user's earlier video");
    EXPECT_EQ(other_files(disk, "out.mp4"), std::vector<std::string>{});
}

// A frame file cut short (a failed write): FFmpeg exits 0 with fewer frames.
TEST_F(RealFFmpeg, ATruncatedFrameFailsTheRunAndKeepsTheEarlierVideo) {
    const std::string dir = folder_ / "cut", out_dir = folder_ / "out";
    std::filesystem::create_directory(dir);
    std::filesystem::create_directory(out_dir);
    constexpr int kCount = 10;
    for (int number = 1; number <= kCount; ++number) {
        const std::string name = frame_file("", static_cast<std::uint32_t>(number));
        std::filesystem::copy_file(frames_dir_ + "/" + name, dir + "/" + name);
    }
    const std::string middle = frame_file(dir, 5);
    std::filesystem::resize_file(middle, std::filesystem::file_size(middle) / 2);
    const std::string target = out_dir + "/out.mp4";
    export_test::write_text(target, "the user's earlier video");
    EncoderResult result = encode_frames({dir, target, kRate, "h264", kCount, {}}, {});
    ASSERT_FALSE(result.success);
    EXPECT_FALSE(result.error.value_or("").empty());
    EXPECT_EQ(result.output_path, std::nullopt);
    EXPECT_EQ(export_test::read_file(target), "the user's earlier video");
    EXPECT_EQ(other_files(out_dir, "out.mp4"), std::vector<std::string>{});
}

// With FFmpeg found through the search path, ffprobe is found there too (not in
// the working folder), so a fade-out is placed against the clip's real end; a
// candidate folder that holds an ffprobe comes first, as it does for FFmpeg.
TEST_F(RealFFmpeg, FFprobeIsFoundAsFFmpegIs) {
    const std::string tone = folder_ / "tone.wav";
    make_tone(tone, 2);
    const std::string bin = folder_ / "bin";
    std::filesystem::create_directory(bin);
    export_test::write_text(bin + "/ffprobe", "#!/bin/sh\necho 1.25\n");
    std::filesystem::permissions(bin + "/ffprobe", std::filesystem::perms::owner_all);
    struct Case {
        std::vector<std::string> candidates;
        std::string fade;
    };
    const std::vector<Case> cases = {
        // The 2 s tone ends 0.5 s before the 2.5 s video: its 0.5 s fade-out starts at 1.5 s.
        {{folder_ / "nowhere/ffmpeg"}, "afade=t=out:st=1.500:d=0.500"},
        {{folder_ / "nowhere/ffmpeg", bin + "/ffmpeg"}, "afade=t=out:st=0.750:d=0.500"},
    };
    for (const auto& c : cases) {
        set_ffmpeg_candidates(c.candidates);
        auto words = ffmpeg_arguments({frames_dir_, folder_ / "out.mp4", kRate, "h264", kFrames, {{tone, 0, 0, 0, 1, 0, 500}}});
        set_ffmpeg_candidates({});
        ASSERT_TRUE(words.ok());
        auto graph = std::find(words.value().begin(), words.value().end(), "-filter_complex");
        ASSERT_NE(graph, words.value().end());
        EXPECT_NE((graph + 1)->find(c.fade), std::string::npos) << *(graph + 1);
    }
}

TEST(ErrorLines, EveryMeaningfulLineOnceTrimmedAndBounded) {
    EXPECT_EQ(error_lines(""), "");
    EXPECT_EQ(error_lines("\n\r\n  \n"), "");
    EXPECT_EQ(error_lines("a\nb\n"), "a; b");
    // The cause comes before the line that gives up.
    EXPECT_EQ(error_lines("Error writing trailer of out.mp4: No space left on device\r\nConversion failed!\n"),
              "Error writing trailer of out.mp4: No space left on device; Conversion failed!");
    EXPECT_EQ(error_lines("bad \xff byte"), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(error_lines("x\nx\ny\nx\n"), "x; y");
    std::string long_line(1000, 'x');
    EXPECT_EQ(error_lines(long_line), std::string(kMaxErrorLine, 'x') + "...");
    std::string many;
    for (int i = 1; i <= 20; ++i) many += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(error_lines(many), "line 1; line 2; line 3; line 4; ...; line 17; line 18; line 19; line 20");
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
        int present;  // frames in the folder when the run starts
        bool remove_folder;
        std::chrono::milliseconds limit;
        std::string error;
    };
    const std::vector<Case> cases = {
        // The folder goes while the run waits (the frame it waits for depends on how fast it got the first ten).
        {"removed", 10, true, kFrameWaitLimit, " never arrived: the frame folder was removed"},
        // The page starts FFmpeg before its first frame is drawn; a drawing that fails then removes the folder.
        {"removed before the first", 0, true, kFrameWaitLimit, "Frame 1 never arrived: the frame folder was removed"},
        {"idle", 10, false, std::chrono::milliseconds(1500), "Frame 11 did not arrive within 1 s"},
    };
    for (const auto& c : cases) {
        const std::string dir = folder_ / c.name;
        std::filesystem::create_directory(dir);
        for (int number = 1; number <= c.present; ++number) {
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
        // No video, whole or half-written, under or beside its name.
        EXPECT_FALSE(std::filesystem::exists(folder_ / (c.name + ".mp4"))) << c.name;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            EXPECT_EQ(entry.path().filename().string().find(c.name + ".mp4"), std::string::npos) << entry.path();
        }
    }
}

TEST(FrameArrivals, AFileIsReadyOnceItIsInPlace) {
    TempFolder folder;
    const std::string dir = folder.path().string(), path = frame_file(dir, 1);
    auto wait = [&](std::chrono::milliseconds limit) {
        return FrameArrivals::instance().wait_for(path, dir, {}, limit);
    };
    EXPECT_EQ(wait(std::chrono::milliseconds(50)), FrameArrivals::Wait::Idle);
    auto waiting = std::async(std::launch::async, [&] { return wait(std::chrono::seconds(30)); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_TRUE(write_frame(path, std::vector<std::uint8_t>(1 << 20, 7)).ok());
    EXPECT_EQ(waiting.get(), FrameArrivals::Wait::Ready);
    EXPECT_EQ(std::filesystem::file_size(path), 1u << 20);
    EXPECT_EQ(FrameArrivals::instance().wait_for(path, dir, [] { return true; }, std::chrono::seconds(1)),
              FrameArrivals::Wait::Stopped);
    const std::string gone = dir + "/gone";
    EXPECT_EQ(FrameArrivals::instance().wait_for(frame_file(gone, 1), gone, {}, std::chrono::seconds(1)),
              FrameArrivals::Wait::Gone);
}

// Every entry of a folder, hidden ones included.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFrame, AFailedWriteLeavesNothingUnderTheNameAndTheOldFileIntact) {
    TempFolder folder;
    const std::string path = folder / "frame_0001.rgba";
    ASSERT_TRUE(write_frame(path, std::vector<std::uint8_t>(100, 1)).ok());
    // A file size limit fails the write part-way, as a full disk does.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = write_frame(path, std::vector<std::uint8_t>(1 << 20, 2));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().rfind("File too large", 0), 0u) << written.error();
    EXPECT_EQ(entries(folder.path().string()), std::vector<std::string>{"frame_0001.rgba"});
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
}

TEST(WriteFrame, ARepeatedFrameIsASecondNameOfTheOneBefore) {
    TempFolder folder;
    ASSERT_TRUE(write_frame(folder / "frame_0001.rgba", {1, 2, 3}).ok());
    ASSERT_TRUE(link_frame(folder / "frame_0001.rgba", folder / "frame_0002.rgba").ok());
    // Again onto itself: still one name each, nothing hidden left over.
    ASSERT_TRUE(link_frame(folder / "frame_0001.rgba", folder / "frame_0002.rgba").ok());
    EXPECT_EQ(export_test::read_file(folder / "frame_0002.rgba"), std::string("\x01\x02\x03"));
    EXPECT_EQ(entries(folder.path().string()), (std::vector<std::string>{"frame_0001.rgba", "frame_0002.rgba"}));
    EXPECT_FALSE(link_frame(folder / "frame_0009.rgba", folder / "frame_0010.rgba").ok());
    EXPECT_EQ(entries(folder.path().string()).size(), 2u);
}

// Raw RGBA frames of one grey level each (frame n at 20 n), as the page sends them.
constexpr std::uint32_t kRawWidth = 64, kRawHeight = 48;
std::vector<std::uint8_t> grey_frame(int number) {
    std::vector<std::uint8_t> pixels(kRawWidth * kRawHeight * 4, 255);
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 1] = pixels[i + 2] = static_cast<std::uint8_t>(20 * number);
    return pixels;
}

// The mean grey level of frame `index` of a video.
double grey_level(const std::string& video, int index) {
    std::string raw = run_output("ffmpeg -v error -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(index) +
                                 ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
    double total = 0;
    for (unsigned char c : raw) total += c;
    return raw.empty() ? -1 : total / raw.size();
}

TEST_F(RealFFmpeg, RawFramesAndRepeatsAreEncodedInOrderAsTheyArrive) {
    const std::string dir = folder_ / "raw";
    std::filesystem::create_directory(dir);
    const std::string output = folder_ / "raw.mp4";
    EncodeRequest request{dir, output, kRate, "h264", 10, {}};
    request.frame_width = kRawWidth;
    request.frame_height = kRawHeight;
    auto run = std::async(std::launch::async, [&] { return encode_frames(request, {}); });
    for (int number = 1; number <= 10; ++number) {
        const std::string path = frame_file(dir, static_cast<std::uint32_t>(number), "rgba");
        // Frames 5 and 6 repeat frame 4.
        auto written = number == 5 || number == 6 ? link_frame(frame_file(dir, number - 1, "rgba"), path)
                                                  : write_frame(path, grey_frame(number));
        ASSERT_TRUE(written.ok()) << written.error();
    }
    EncoderResult result = run.get();
    ASSERT_TRUE(result.success) << result.error.value_or("");
    expect_video(probe(output), "h264", 10, kRate);
    for (int index : {0, 3, 4, 5, 6, 9}) {
        const int shown = index == 4 || index == 5 ? 4 : index + 1;
        EXPECT_NEAR(grey_level(output, index), 20 * shown, 3) << "frame " << index;
    }
}

// RGB pictures are converted by FFmpeg with the matrix the stream is tagged with:
// decoding by the tags gives back each colour.
TEST_F(RealFFmpeg, RgbFramesDecodeByTheirTagsToTheirColours) {
    const std::vector<std::array<int, 3>> colours = {
        {51, 102, 153}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {20, 12, 28}};
    const std::string dir = folder_ / "colours";
    std::filesystem::create_directory(dir);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::vector<std::uint8_t> pixels(kRawWidth * kRawHeight * 4, 255);
        for (std::size_t p = 0; p < pixels.size(); p += 4) {
            for (int c = 0; c < 3; ++c) pixels[p + c] = static_cast<std::uint8_t>(colours[i][c]);
        }
        ASSERT_TRUE(write_frame(frame_file(dir, static_cast<std::uint32_t>(i + 1), "rgba"), pixels).ok());
    }
    for (const std::string codec : {"h264", "vp9"}) {
        const std::string output = folder_ / (codec == "h264" ? "colours.mp4" : "colours.webm");
        EncodeRequest request{dir, output, kRate, codec, static_cast<std::uint32_t>(colours.size()), {}};
        request.frame_width = kRawWidth;
        request.frame_height = kRawHeight;
        EncoderResult result = encode_frames(request, {});
        ASSERT_TRUE(result.success) << result.error.value_or("");
        const json video = streams_of(probe(output), "video").at(0);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const std::string rgb =
                run_output("ffmpeg -v error -i '" + output + "' -vf 'select=eq(n\\," + std::to_string(i) +
                           "),scale=in_color_matrix=" + video["color_space"].get<std::string>() +
                           ":in_range=" + video["color_range"].get<std::string>() +
                           "' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
            ASSERT_EQ(rgb.size(), kRawWidth * kRawHeight * 3u) << codec;
            const std::size_t middle = (kRawHeight / 2 * kRawWidth + kRawWidth / 2) * 3;
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(static_cast<unsigned char>(rgb[middle + c]), colours[i][c], 3)
                    << codec << " frame " << i << " channel " << c;
            }
        }
    }
}

// An MP3 with stray bytes inside: FFmpeg decodes past them (as the preview
// plays past them) and says so on its error output; the video is whole.
TEST_F(RealFFmpeg, ADamagedAudioFileThatFFmpegPlaysThroughDoesNotFailTheRun) {
    const std::string tone = folder_ / "tone.mp3", damaged = folder_ / "audio_0.mp3";
    run("ffmpeg -v error -y -f lavfi -i sine=duration=3 -c:a libmp3lame '" + tone + "'");
    std::string bytes = export_test::read_file(tone);
    bytes.insert(bytes.size() / 2, std::string(400, '\x5a'));
    export_test::write_text(damaged, bytes);
    const std::string output = folder_ / "damaged.mp4";
    EncoderResult result =
        encode_frames({frames_dir_, output, kRate, "h264", kFrames, {{damaged, 0, 0, 0, 1, 0, 0}}}, {});
    ASSERT_TRUE(result.success) << result.error.value_or("");
    expect_video(probe(output), "h264", kFrames, kRate);
}

// Frame files in a folder, hidden ones included.
std::size_t frame_files(const std::string& dir) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        count += entry.path().filename().string().find("frame_") != std::string::npos;
    }
    return count;
}

// Written at the page's pace (a few frames ahead of what FFmpeg has taken), a
// long video's frames never pile up: the fed ones beyond the kept bytes go.
// Only the files that were fed go: one put under a fed frame's name stays.
TEST_F(RealFFmpeg, FedFramesArePrunedSoTheFolderStaysFlat) {
    const std::string dir = folder_ / "flat";
    std::filesystem::create_directory(dir);
    const std::string output = folder_ / "flat.mp4";
    constexpr int kTotal = 60, kAhead = 3, kKept = 4;
    EncodeRequest request{dir, output, kRate, "h264", kTotal, {}};
    request.frame_width = kRawWidth;
    request.frame_height = kRawHeight;
    request.kept_fed_bytes = kKept * std::uint64_t{kRawWidth} * kRawHeight * 4;
    auto run = std::async(std::launch::async, [&] { return encode_frames(request, {}); });
    std::size_t most = 0;
    for (int number = 1; number <= kTotal; ++number) {
        if (number > kAhead) FramesTaken::instance().wait_beyond(dir, number - 1 - kAhead, std::chrono::seconds(20));
        ASSERT_TRUE(
            write_frame(frame_file(dir, static_cast<std::uint32_t>(number), "rgba"), grey_frame(number % 12)).ok());
        most = std::max(most, frame_files(dir));
        if (number == 2) {
            // The user's own file in place of frame 1 once it has been fed.
            FramesTaken::instance().wait_beyond(dir, 0, std::chrono::seconds(20));
            export_test::write_text(dir + "/frame_0001.rgba.new", "the user's");
            std::filesystem::rename(dir + "/frame_0001.rgba.new", dir + "/frame_0001.rgba");
        }
    }
    EncoderResult result = run.get();
    ASSERT_TRUE(result.success) << result.error.value_or("");
    EXPECT_LE(most, static_cast<std::size_t>(kAhead + kKept + 2));
    EXPECT_LE(frame_files(dir), static_cast<std::size_t>(kKept + 1));
    EXPECT_EQ(export_test::read_file(dir + "/frame_0001.rgba"), "the user's");
}

TEST_F(RealFFmpeg, ATruncatedRawFrameFailsTheRunAndLeavesTheTarget) {
    const std::string dir = folder_ / "truncated";
    std::filesystem::create_directory(dir);
    const std::string output = folder_ / "truncated.mp4";
    export_test::write_text(output, "an earlier video");
    for (int number = 1; number <= 4; ++number) {
        auto frame = grey_frame(number);
        // Frame 3 cut in half, as a write that failed without saying so would leave it.
        if (number == 3) frame.resize(frame.size() / 2);
        const std::string path = frame_file(dir, static_cast<std::uint32_t>(number), "rgba");
        export_test::write_text(path, std::string(frame.begin(), frame.end()));
    }
    EncodeRequest request{dir, output, kRate, "h264", 4, {}};
    request.frame_width = kRawWidth;
    request.frame_height = kRawHeight;
    EncoderResult result = encode_frames(request, {});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error.value_or(""), "Frame 3 is incomplete: it holds 6144 of its 12288 bytes");
    EXPECT_EQ(export_test::read_file(output), "an earlier video");
}

// Stand-in FFmpeg programs for the shapes the real one cannot be made to take on demand.
// A stand-in that is to succeed reports every frame of the request, as FFmpeg does.
const std::string kAllFrames = "printf 'frame=300\\nprogress=end\\n'";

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
        // The error output says why: every line of it, the cause before what gave up.
        {progress + "printf 'No space left on device\\nUnknown encoder \\047libx264\\047\\r\\n\\n' >&2; exit 1", false,
         "FFmpeg exited with status: exit status: 1: No space left on device; Unknown encoder 'libx264'", 1},
        {progress + "kill -9 $$", false, "FFmpeg exited with status: signal: 9 (SIGKILL)", 1},
        {progress + "kill -15 $$", false, "FFmpeg exited with status: signal: 15 (SIGTERM)", 1},
        // Status 0 with every frame encoded, without writing anything: the (empty) file is moved into place.
        {progress + "printf 'frame=300\\nprogress=end'", true, "", 2},
        // Status 0 is not enough: fewer (or more) frames than asked, or an error line, fail the run.
        {progress + "exit 0", false, "FFmpeg encoded 30 of 300 frames", 1},
        {"exit 0", false, "FFmpeg encoded 0 of 300 frames", 0},
        {"printf 'frame=330\\nprogress=end\\n'", false, "FFmpeg encoded 330 of 300 frames", 1},
        {"printf 'frame=300\\nprogress=end\\n'; echo 'Error writing trailer of x.mp4: No space left on device' >&2",
         false, "FFmpeg reported an error: Error writing trailer of x.mp4: No space left on device", 1},
        {progress + "echo 'Error while decoding stream #0:0: Invalid data found when processing input' >&2", false,
         "FFmpeg encoded 30 of 300 frames: Error while decoding stream #0:0: Invalid data found when processing input",
         1},
        // An input FFmpeg decoded past (a damaged audio file) leaves the video whole...
        {"printf '[mp3float @ 0x55d0c0a4b2c0] Header missing\\nError while decoding stream #1:0: Invalid data found "
         "when processing input\\n' >&2; printf 'frame=300\\nprogress=end\\n'",
         true, "", 1},
        // ...where trouble with the output, or a line of no known context, fails the run and keeps its text.
        {"printf '[mp3float @ 0x55d0] Header missing\\n[mp4 @ 0x55d1] Error muxing a packet\\n' >&2; " + kAllFrames,
         false, "FFmpeg reported an error: [mp3float @ 0x55d0] Header missing; [mp4 @ 0x55d1] Error muxing a packet",
         1},
        {"printf '[libx264 @ 0x55d1] broken\\n' >&2; " + kAllFrames, false,
         "FFmpeg reported an error: [libx264 @ 0x55d1] broken", 1},
        {"printf '[AVIOContext @ 0x55d1] Statistics failed\\n' >&2; " + kAllFrames, false,
         "FFmpeg reported an error: [AVIOContext @ 0x55d1] Statistics failed", 1},
        {"printf 'av_interleaved_write_frame(): Input/output error\\n' >&2; " + kAllFrames, false,
         "FFmpeg reported an error: av_interleaved_write_frame(): Input/output error", 1},
        // A line that is not UTF-8 ends the reading; the frames reported before it and the exit status decide.
        {"printf 'frame=300\\nprogress=continue\\n\\377\\nprogress=end\\n'; exit 0", true, "", 1},
    };
    for (const auto& c : cases) {
        use(c.body);
        Recorded recorded;
        EncoderResult result = encode_frames(request(), recorded.callback());
        EXPECT_EQ(result.success, c.success) << c.body;
        EXPECT_EQ(result.error.value_or(""), c.error) << c.body;
        EXPECT_TRUE(result.duration_ms) << c.body;
        EXPECT_EQ(result.file_size_bytes, c.success ? std::optional<std::uint64_t>(0) : std::nullopt) << c.body;
        EXPECT_EQ(result.output_path, c.success ? std::optional<std::string>(folder_ / "my output.mp4") : std::nullopt);
        ASSERT_EQ(recorded.reports.size(), c.reports) << c.body;
        if (c.reports > 0 && c.body.rfind(progress, 0) == 0) {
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
        "'; printf 'x' > \"$last\"; " + kAllFrames);
    EncoderResult result = encode_frames(request({{tone, 0, 0, 0, 1, 0, 0}}), {});
    ASSERT_TRUE(result.success) << result.error.value_or("");
    EXPECT_EQ(result.file_size_bytes, 1u);
    std::string args = export_test::read_file(folder_ / "args.txt");
    EXPECT_NE(args.find("\n-i\n" + tone + "\n"), std::string::npos) << args;
    // The output path arrives whole; FFmpeg writes beside it and the file is moved there.
    EXPECT_NE(args.find("\n" + (folder_ / ".my output.mp4.")), std::string::npos) << args;
    EXPECT_EQ(export_test::read_file(folder_ / "my output.mp4"), "x");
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

TEST_F(FakeFFmpeg, AnFFmpegThatTakesNoFramesFailsTheRunAtItsLimit) {
    const std::string pid_file = folder_ / "pid";
    use("echo $$ > '" + pid_file + "'; while :; do sleep 0.05; done");
    // Frames larger than a pipe holds, and a reader that never comes.
    auto request_raw = request();
    request_raw.total_frames = 2;
    request_raw.frame_width = 1024;
    request_raw.frame_height = 1024;
    request_raw.frame_wait_limit = std::chrono::milliseconds(1000);
    for (std::uint32_t number = 1; number <= 2; ++number) {
        ASSERT_TRUE(write_frame(frame_file(request_raw.input_dir, number, "rgba"), std::vector<std::uint8_t>(1024 * 1024 * 4, 9)).ok());
    }
    EncoderResult result = encode_frames(request_raw, {});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error.value_or(""), "FFmpeg took no frame data for 1 s");
    pid_t pid = std::stoi(export_test::read_file(pid_file));
    EXPECT_NE(::kill(pid, 0), 0) << "FFmpeg still runs";
}

namespace {

// Files in the folder whose names start with `prefix` (the temporary outputs of "my output.mp4").
std::vector<std::string> files_starting(const TempFolder& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// Whether a process has ended (gone, or a zombie nobody has collected yet).
bool process_ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat = export_test::read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// The pid a stand-in FFmpeg wrote, once it is there in full.
pid_t read_pid(const std::string& pid_file) {
    std::string text;
    export_test::eventually([&] {
        text = export_test::read_file(pid_file);
        return !text.empty() && text.back() == '\n';
    });
    return text.empty() ? -1 : std::stoi(text);
}

// The body of a stand-in FFmpeg that writes into its output file (its last
// word), notes its pid, and then does `then`.
std::string writes_then(const std::string& pid_file, const std::string& then) {
    return "for w; do out=$w; done; printf 'half a video' > \"$out\"; echo $$ > '" + pid_file + "'; " + then;
}

}  // namespace

// A cancel that lands while the run makes ready (after its first look, before
// FFmpeg starts) still starts no FFmpeg: the program here cannot be started,
// so a start would show in the answer however soon the stop came.
TEST_F(FakeFFmpeg, ACancelWhileTheRunMakesReadyStartsNoFFmpeg) {
    const std::string path = folder_ / "ffmpeg";
    export_test::write_text(path, "not executable");
    set_ffmpeg_candidates({path});
    int looks = 0;
    EncoderResult result = encode_frames(request(), {}, [&] { return looks++ > 0; });
    EXPECT_EQ(result.error, kEncodingCancelled);
    EXPECT_GE(looks, 2);
    EXPECT_EQ(files_starting(folder_, ".my output.mp4"), std::vector<std::string>{});
}

TEST_F(FakeFFmpeg, TheVideoReachesItsPathOnlyWhenFFmpegSucceeds) {
    const std::string target = folder_ / "my output.mp4", pid_file = folder_ / "pid";
    struct Case {
        std::string body;
        bool cancel;
        std::string error;
    };
    const std::vector<Case> cases = {
        {writes_then(pid_file, "echo 'No space left on device' >&2; exit 1"), false,
         "FFmpeg exited with status: exit status: 1: No space left on device"},
        {writes_then(pid_file, "kill -9 $$"), false, "FFmpeg exited with status: signal: 9 (SIGKILL)"},
        {writes_then(pid_file, "trap '' TERM; printf 'progress=continue\\n'; while :; do sleep 0.05; done"), true,
         kEncodingCancelled},
    };
    for (const auto& c : cases) {
        export_test::write_text(target, "the user's earlier video");
        use(c.body);
        std::atomic<bool> cancel{false};
        EncoderResult result = encode_frames(request(), [&](const EncoderProgress&) { cancel = c.cancel; },
                                             [&] { return cancel.load(); });
        EXPECT_FALSE(result.success) << c.body;
        EXPECT_EQ(result.error, c.error) << c.body;
        // FFmpeg did write, but only into a temporary file, which is gone.
        EXPECT_TRUE(std::filesystem::exists(pid_file)) << c.body;
        EXPECT_EQ(export_test::read_file(target), "the user's earlier video") << c.body;
        EXPECT_EQ(files_starting(folder_, ".my output.mp4"), std::vector<std::string>{}) << c.body;
        std::filesystem::remove(pid_file);
    }

    // Success: the new video replaces the old one, and nothing else is left.
    use("for w; do out=$w; done; printf 'the new video' > \"$out\"; " + kAllFrames);
    EncoderResult result = encode_frames(request(), {});
    ASSERT_TRUE(result.success) << result.error.value_or("");
    EXPECT_EQ(export_test::read_file(target), "the new video");
    EXPECT_EQ(result.file_size_bytes, 13u);
    EXPECT_EQ(files_starting(folder_, ".my output.mp4"), std::vector<std::string>{});
}

// A link at the output path: the video replaces the file the link names (through
// a chain of links, a relative one, or one naming a file still to be made), and
// the link stays, as FFmpeg's own writing and the file service would leave it.
TEST_F(FakeFFmpeg, AnOutputPathThatIsALinkWritesTheFileItNames) {
    use("for w; do out=$w; done; printf 'the new video' > \"$out\"; " + kAllFrames);
    const std::string target = folder_ / "my output.mp4";
    std::filesystem::create_directory(folder_ / "videos");
    struct Case {
        std::vector<std::pair<std::string, std::string>> links;  // link, what it names
        std::string file;
        bool existing;
    };
    const std::vector<Case> cases = {
        {{{target, folder_ / "videos/real.mp4"}}, folder_ / "videos/real.mp4", true},
        {{{target, "videos/relative.mp4"}}, folder_ / "videos/relative.mp4", true},
        {{{target, folder_ / "videos/hop"}, {folder_ / "videos/hop", "last.mp4"}}, folder_ / "videos/last.mp4", true},
        {{{target, folder_ / "videos/new.mp4"}}, folder_ / "videos/new.mp4", false},
    };
    for (const auto& c : cases) {
        for (const auto& [link, named] : c.links) std::filesystem::create_symlink(named, link);
        if (c.existing) export_test::write_text(c.file, "the user's earlier video");
        EncoderResult result = encode_frames(request(), {});
        ASSERT_TRUE(result.success) << result.error.value_or("") << " " << c.file;
        EXPECT_EQ(result.output_path, target);
        EXPECT_EQ(result.file_size_bytes, 13u);
        EXPECT_TRUE(std::filesystem::is_symlink(target)) << c.file;
        EXPECT_EQ(export_test::read_file(c.file), "the new video") << c.file;
        EXPECT_EQ(files_starting(folder_, ".my output.mp4"), std::vector<std::string>{});
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "videos")) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
        }
        for (const auto& [link, named] : c.links) std::filesystem::remove(link);
    }
    // A loop of links names no file: refused before FFmpeg starts.
    std::filesystem::create_symlink(folder_ / "loop", target);
    std::filesystem::create_symlink(target, folder_ / "loop");
    EncoderResult looped = encode_frames(request(), {});
    EXPECT_FALSE(looped.success);
    EXPECT_EQ(looped.error, "Failed to create output file: Too many levels of symbolic links (os error 40) at path \"" +
                                target + "\"");
}

TEST_F(FakeFFmpeg, TheFormatIsNamedBecauseTheTemporaryNameHasNoExtension) {
    use("for w; do printf '%s\\n' \"$w\"; done > '" + (folder_ / "args.txt") + "'; " + kAllFrames);
    for (const std::string codec : {"h264", "vp9"}) {
        EncodeRequest r = request();
        r.codec = codec;
        ASSERT_TRUE(encode_frames(r, {}).success);
        std::string args = export_test::read_file(folder_ / "args.txt");
        EXPECT_NE(args.find("\n-f\n" + std::string(codec == "h264" ? "mp4" : "webm") + "\n" + folder_.path().string() +
                            "/.my output.mp4."),
                  std::string::npos)
            << args;
    }
}

TEST_F(FakeFFmpeg, QuittingEndsFFmpegAndRemovesTheHalfWrittenVideo) {
    const std::string target = folder_ / "my output.mp4", pid_file = folder_ / "pid";
    export_test::write_text(target, "the user's earlier video");
    use(writes_then(pid_file, "trap '' TERM; while :; do sleep 0.05; done"));
    // In a process of its own: after the way out no encoding starts again.
    EXPECT_EXIT(
        {
            std::thread run([&] { (void)encode_frames(request(), {}); });
            run.detach();
            if (!export_test::eventually([&] { return std::filesystem::exists(pid_file); })) std::_Exit(2);
            const pid_t ffmpeg = read_pid(pid_file);
            abandon_encodings();
            if (!process_ended(ffmpeg)) std::_Exit(3);
            if (!files_starting(folder_, ".my output.mp4").empty()) std::_Exit(4);
            if (export_test::read_file(target) != "the user's earlier video") std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FakeFFmpeg, FFmpegDiesWithTheEditorHoweverItEnds) {
    const std::string pid_file = folder_ / "pid";
    use(writes_then(pid_file, "trap '' TERM HUP INT; while :; do sleep 0.05; done"));
    for (int signal : {0, SIGKILL}) {
        std::filesystem::remove(pid_file);
        // The "editor": starts an encoding, then ends without any clean-up.
        const pid_t editor = ::fork();
        if (editor == 0) {
            std::thread([&] { (void)encode_frames(request(), {}); }).detach();
            read_pid(pid_file);
            if (signal) ::raise(signal);
            std::_Exit(0);
        }
        ASSERT_GT(editor, 0);
        int status = 0;
        ::waitpid(editor, &status, 0);
        const pid_t ffmpeg = read_pid(pid_file);
        ASSERT_GT(ffmpeg, 0);
        EXPECT_TRUE(export_test::eventually([&] { return process_ended(ffmpeg); }, 5)) << "signal " << signal;
        ::kill(ffmpeg, SIGKILL);
    }
}

namespace {

// The level the preview gives a track at a moment of the video: its clip from
// the trim start to the trim end (or the file's end), at its volume, with a
// linear fade-in from its start and a linear fade-out to its end, the two
// shortened in proportion when together they outlast the clip.
double preview_gain(const AudioTrackExport& t, double file_ms, double at_ms) {
    const double elapsed = at_ms - t.start_time_ms;
    const double length = (t.trim_end_ms > 0 ? t.trim_end_ms : file_ms) - t.trim_start_ms;
    if (elapsed < 0 || elapsed >= length || t.trim_start_ms + elapsed >= file_ms) return 0;
    double fade_in = t.fade_in_ms, fade_out = t.fade_out_ms;
    if (fade_in + fade_out > length) {
        fade_in *= length / (t.fade_in_ms + t.fade_out_ms);
        fade_out *= length / (t.fade_in_ms + t.fade_out_ms);
    }
    double gain = t.volume;
    if (fade_in > 0 && elapsed < fade_in) gain *= elapsed / fade_in;
    if (fade_out > 0 && elapsed > length - fade_out) gain *= (length - elapsed) / fade_out;
    return gain;
}

// The sound level (dBFS) of each whole second of the output, measured by FFmpeg.
std::vector<double> levels_per_second(const std::string& path) {
    std::string text = run_output("ffmpeg -v error -i '" + path +
                                  "' -vn -af aresample=44100,asetnsamples=n=44100:p=0,astats=metadata=1:reset=1,"
                                  "ametadata=print:key=lavfi.astats.Overall.RMS_level:file=- -f null -");
    std::vector<double> levels;
    const std::string key = "lavfi.astats.Overall.RMS_level=";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        std::string value = text.substr(at + key.size(), text.find('\n', at) - at - key.size());
        levels.push_back(value.find("inf") != std::string::npos ? -200 : number(value));
    }
    return levels;
}

}  // namespace

// Tone tracks of known level, mixed, trimmed and faded; every second of the
// exported sound is measured against what the preview plays in that second.
TEST(AudioAsPreviewed, EverySecondSoundsAtThePreviewsLevel) {
    TempFolder folder;
    const std::string frames = folder / "frames";
    std::filesystem::create_directory(frames);
    constexpr int kRate = 10, kFrames = 60;  // six seconds
    make_frames(frames, kFrames, kRate);
    const std::string low = folder / "audio_0.wav", high = folder / "audio_1.wav";
    make_tone(low, 10, 440);
    make_tone(high, 8, 660);
    const std::map<std::string, double> file_ms = {{low, 10000}, {high, 8000}};
    const double tone_power = 0.125 * 0.125 / 2;  // FFmpeg's sine: amplitude 1/8

    struct Case {
        std::string name;
        std::vector<AudioTrackExport> tracks;
    };
    const std::vector<Case> cases = {
        // Each track at its own level while both play, and no swell when the first ends at 3 s.
        {"mix", {{low, 0, 1000, 4000, 1, 0, 0}, {high, 1000, 0, 0, 0.5, 0, 0}}},
        // The clip runs to the file's end (10 s): its fade-out lies beyond the video.
        {"fade to the file end", {{low, 0, 0, 0, 1, 2000, 3000}}},
        // The trim end cuts the clip at 2 s; 3 s + 1 s of fades shortened to 1.5 s + 0.5 s.
        {"trimmed, fades shortened", {{low, 500, 1000, 3000, 1, 3000, 1000}, {high, 4000, 0, 0, 0.7, 0, 0}}},
    };
    for (const auto& c : cases) {
        const std::string output = folder / (c.name + ".mp4");
        EncoderResult result = encode_frames({frames, output, kRate, "h264", kFrames, c.tracks}, {});
        ASSERT_TRUE(result.success) << c.name << ": " << result.error.value_or("");
        std::vector<double> measured = levels_per_second(output);
        // The audio encoder's padding may leave a sliver of a seventh second.
        ASSERT_GE(measured.size(), 6u) << c.name;
        for (int second = 0; second < 6; ++second) {
            double power = 0;
            for (const auto& track : c.tracks) {
                double sum = 0;
                for (int ms = 0; ms < 1000; ++ms) {
                    double g = preview_gain(track, file_ms.at(track.file_path), second * 1000.0 + ms + 0.5);
                    sum += g * g;
                }
                power += tone_power * sum / 1000;
            }
            const double expected = power > 0 ? 10 * std::log10(power) : -200;
            if (expected < -60) {
                EXPECT_LT(measured[second], -60) << c.name << ", second " << second;
            } else {
                EXPECT_NEAR(measured[second], expected, 0.25) << c.name << ", second " << second;
            }
        }
    }
}
