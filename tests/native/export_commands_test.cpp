// The export commands through the real dispatch: scratch directories, frame
// writes, the default output path, and "encode_frames" with its events, its
// one-at-a-time admission and cancelling.
#include "render/commands/encoder_state.h"
#include "render/commands/export_commands.h"
#include "render/encoder/ffmpeg.h"

#include "export_test_support.h"

#include <signal.h>

#include <regex>

using namespace vorlane;
using export_test::Answer;
using export_test::call;
using export_test::keys_of;
using export_test::RecordingApp;
using export_test::ScopedEnv;
using export_test::TempFolder;
using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// The test framework builds a new fixture for each test, so the recorded events and the encoder
// state start empty and tests may count events from zero. The scratch directory registry is
// different: it is one instance for the process.
class ExportCommands : public ::testing::Test {
protected:
    ExportCommands() {
        state_.encoder = std::make_shared<EncoderState>();
        state_.app = app_;
    }
    // The candidate list is set through a free function and outlives the fixture. Without this
    // reset a test's fake script, whose folder is gone by then, would still be configured for
    // later tests that use the real FFmpeg.
    void TearDown() override { render::encoder::set_ffmpeg_candidates({}); }

    // Waits for the answer. Tests that need a command still running while they issue others use
    // export_test::start_call on the same table and state instead.
    Answer run(const std::string& name, json arguments = json::object()) { return call(table_, name, std::move(arguments), state_); }
    // Call it only after TMPDIR points at the test's own folder, since that is where the directory
    // is made. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    std::string make_scratch() {
        Answer created = run("create_temp_dir");
        EXPECT_TRUE(created.ok) << created.error;
        return created.value.get<std::string>();
    }

    CommandTable table_ = program_commands();
    std::shared_ptr<RecordingApp> app_ = std::make_shared<RecordingApp>();
    ManagedState state_;
};

// Describes 90 frames at 30 per second for "job_1". It leaves out frameWidth, frameHeight and
// framePixelFormat, so tests that write raw .yuv frames add these themselves and lower totalFrames
// to what they write.
json encode_args(const std::string& dir, const std::string& output, const std::string& codec = "h264",
                 json tracks = json::array()) {
    return {{"inputDir", dir}, {"outputPath", output}, {"framerate", 30}, {"codec", codec},
            {"totalFrames", 90},  {"jobId", "job_1"},   {"audioTracks", tracks}};
}

// Turns text into numbers, so that JSON carries it as an array of byte values; passing the string
// itself would make a JSON string instead.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

TEST_F(ExportCommands, ScratchDirectoriesAreFreshRegisteredAndRemovable) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const std::string first = make_scratch(), second = make_scratch();
    EXPECT_NE(first, second);
    // regex_match must cover the whole path, so this also proves that the directory lies directly
    // in TMPDIR and not deeper.
    for (const auto& dir : {first, second}) {
        EXPECT_TRUE(std::regex_match(dir, std::regex(tmp.path().string() + "/\\.tmp[A-Za-z0-9]{6}"))) << dir;
        EXPECT_TRUE(fs::is_directory(dir));
    }

    // Writes: a new file, a replaced one, an empty one.
    EXPECT_TRUE(run("write_frame", {{"path", first + "/frame_0001.png"}, {"data", bytes("first")}}).ok);
    // The new content is shorter than the old on purpose: a write that did not cut the file first
    // would leave "2ndst" instead of "2nd".
    EXPECT_TRUE(run("write_frame", {{"path", first + "/frame_0001.png"}, {"data", bytes("2nd")}}).ok);
    // An empty array is valid data and must still create the file, with a size of 0.
    EXPECT_TRUE(run("write_frame", {{"path", first + "/audio_0.wav"}, {"data", json::array()}}).ok);
    EXPECT_EQ(export_test::read_file(first + "/frame_0001.png"), "2nd");
    EXPECT_EQ(fs::file_size(first + "/audio_0.wav"), 0u);

    Answer removed = run("cleanup_temp_dir", {{"path", first}});
    EXPECT_TRUE(removed.ok) << removed.error;
    EXPECT_EQ(removed.value, nullptr);
    EXPECT_FALSE(fs::exists(first));
    // The first cleanup also dropped the registration, so the same path is now refused like that
    // of an unknown directory. The rfind(prefix, 0) == 0 used here and below means "starts with".
    Answer again = run("cleanup_temp_dir", {{"path", first}});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error.rfind("Failed to cleanup temp directory: ", 0), 0u) << again.error;
    // A removed directory is no longer a place to write.
    EXPECT_FALSE(run("write_frame", {{"path", first + "/frame_0002.png"}, {"data", bytes("x")}}).ok);
    EXPECT_TRUE(run("cleanup_temp_dir", {{"path", second}}).ok);
}

TEST_F(ExportCommands, WriteFrameTakesTheRawRequestBody) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const std::string dir = make_scratch();
    std::string body;
    // Since 7 and 256 share no factor, the body runs through all 256 byte values, NUL and those
    // above 127 included, before it repeats. Any treatment as text or as a C string would
    // therefore change it. At 70000 bytes it is also longer than 64 KiB.
    for (int i = 0; i < 70000; ++i) body.push_back(static_cast<char>((i * 7) % 256));
    // The path rides in the URI-encoded "args" header; a space and a slash are escaped there.
    auto arguments = raw_call_arguments(body, {{"args", "%7B%22path%22%3A%22" + dir + "%2Fframe%200001.png%22%7D"}});
    // Decoded, the header reads {"path":"<dir>/frame 0001.png"}, so the arguments are the same as
    // for the JSON form, with the body standing in for `data`.
    ASSERT_TRUE(arguments.ok()) << arguments.error();
    Answer written = run("write_frame", arguments.value());
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(export_test::read_file(dir + "/frame 0001.png"), body);

    // The body never names the file: without a path the call is refused as usual.
    Answer no_path = run("write_frame", raw_call_arguments("x", {}).value());
    EXPECT_EQ(no_path.error, "invalid args `path` for command `write_frame`: command write_frame missing required key path");
    // Outside a scratch directory the raw form is refused like the JSON one.
    Answer outside =
        run("write_frame", raw_call_arguments("x", {{"args", "%7B%22path%22%3A%22%2Ftmp%2Fx%22%7D"}}).value());
    EXPECT_EQ(outside.error.rfind("Failed to write frame: ", 0), 0u) << outside.error;
    // Three ways for the header to be unusable: "%7B" decodes to a lone opening brace, which is
    // unfinished JSON; "%ZZ" is no valid escape; "%5B1%5D" decodes to [1], which is valid JSON but
    // not an object. All fail while the arguments are built, before a command is dispatched.
    for (const std::string header : {"%7B", "%ZZ", "%5B1%5D"}) {
        auto bad = raw_call_arguments("x", {{"args", header}});
        ASSERT_FALSE(bad.ok()) << header;
        EXPECT_EQ(bad.error().rfind("malformed host call", 0), 0u);
    }
}

TEST_F(ExportCommands, WritesOutsideAScratchDirectoryAreRefused) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const std::string dir = make_scratch();
    // The subfolder really exists, so the refusal of "/sub/frame.png" comes from the rule about
    // direct children and not from a missing folder.
    fs::create_directory(dir + "/sub");
    const std::string victim = tmp / "victim.txt";
    export_test::write_text(victim, "keep");
    // The link's own path is directly inside the scratch directory and passes a check of the
    // parent folder. Only a write that refuses to follow links keeps the victim's content.
    fs::create_symlink(victim, dir + "/link.png");

    const std::vector<std::string> refused = {
        victim,                     // not inside any scratch directory
        tmp / "other/frame.png",    //
        dir,                        // the directory itself: its parent is not registered
        dir + "/",                  // empty name
        dir + "/.",                 //
        dir + "/..",                //
        dir + "/sub/frame.png",     // only directly inside
        dir + "/../victim.txt",     //
        dir + "/link.png",          // a link at the target is never followed
        "frame.png",                //
        "",                         //
    };
    // The answer alone is not enough: a write could report an error after it had touched the file.
    // That is why the victim's content and the missing subfolder file are checked after the loop.
    for (const auto& path : refused) {
        Answer answer = run("write_frame", {{"path", path}, {"data", bytes("EVIL")}});
        EXPECT_FALSE(answer.ok) << path;
        EXPECT_EQ(answer.error.rfind("Failed to write frame: ", 0), 0u) << answer.error;
    }
    EXPECT_EQ(export_test::read_file(victim), "keep");
    EXPECT_FALSE(fs::exists(dir + "/sub/frame.png"));

    // A repeated frame names an earlier file of the same scratch directory, and only that.
    ASSERT_TRUE(run("write_frame", {{"path", dir + "/frame_0001.yuv"}, {"data", bytes("PIXELS")}}).ok);
    // The target is valid in each round, so only `sameAs` can cause the refusal: a file outside, a
    // path that climbs out through "..", and a bare name without the scratch directory.
    for (const auto& same_as : {victim, dir + "/../victim.txt", std::string("frame_0001.yuv")}) {
        Answer answer = run("write_frame", {{"path", dir + "/frame_0002.yuv"}, {"sameAs", same_as}});
        EXPECT_FALSE(answer.ok) << same_as;
        EXPECT_EQ(answer.error.rfind("Failed to write frame: ", 0), 0u) << answer.error;
    }
    // A refused repeat must not leave an empty or partial frame behind, which the encoder could
    // later take for a real one.
    EXPECT_FALSE(fs::exists(dir + "/frame_0002.yuv"));
    // With `sameAs` no `data` is sent; the new frame gets the content of the earlier one.
    ASSERT_TRUE(run("write_frame", {{"path", dir + "/frame_0002.yuv"}, {"sameAs", dir + "/frame_0001.yuv"}}).ok);
    EXPECT_EQ(export_test::read_file(dir + "/frame_0002.yuv"), "PIXELS");

    // A byte value out of range is an argument error: nothing is written.
    Answer out_of_range = run("write_frame", {{"path", dir + "/frame_0001.png"}, {"data", {1, 256}}});
    // The first byte, 1, is valid and only the second is not. The whole array is checked before
    // the file is opened, so not even a one-byte file appears.
    EXPECT_EQ(out_of_range.error,
              "invalid args `data` for command `write_frame`: invalid value: integer `256`, expected u8 (0 to 255)");
    EXPECT_FALSE(fs::exists(dir + "/frame_0001.png"));
    EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));

    // Cleanup removes only registered directories.
    for (const std::string& path : {tmp.path().string(), dir + "/sub", dir + "/", std::string("/")}) {
        Answer answer = run("cleanup_temp_dir", {{"path", path}});
        EXPECT_FALSE(answer.ok) << path;
        EXPECT_EQ(answer.error.rfind("Failed to cleanup temp directory: ", 0), 0u);
    }
    EXPECT_TRUE(fs::exists(dir + "/sub"));
    // Removing the scratch directory removes the link, never what it points to.
    EXPECT_TRUE(run("cleanup_temp_dir", {{"path", dir}}).ok);
    EXPECT_EQ(export_test::read_file(victim), "keep");
}

TEST_F(ExportCommands, FileErrorsAreReportedWithTheirCause) {
    TempFolder tmp;
    {
        // TMPDIR names a folder that does not exist, so making a directory in it fails with error
        // 2. The message must still hold the full path that was tried, including its six random
        // characters.
        ScopedEnv env("TMPDIR", (tmp / "missing").c_str());
        Answer answer = run("create_temp_dir");
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(std::regex_match(answer.error,
                                     std::regex("Failed to create temp directory: No such file or directory \\(os error 2\\) "
                                                "at path \"" + tmp.path().string() + "/missing/\\.tmp[A-Za-z0-9]{6}\"")))
            << answer.error;
    }
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const std::string dir = make_scratch();
    // A folder already has the frame's name, so opening it for writing fails in the system with
    // error 21, after the path itself has passed the scratch directory check.
    fs::create_directory(dir + "/taken.png");
    Answer answer = run("write_frame", {{"path", dir + "/taken.png"}, {"data", bytes("x")}});
    EXPECT_EQ(answer.error, "Failed to write frame: Is a directory (os error 21)");

    // A directory removed behind our back: the cleanup fails and the entry stays.
    fs::remove_all(dir);
    answer = run("cleanup_temp_dir", {{"path", dir}});
    EXPECT_EQ(answer.error, "Failed to cleanup temp directory: No such file or directory (os error 2)");
    // Making the folder again at the same path shows that the failed cleanup kept the
    // registration: an unregistered path would be refused even though the folder exists.
    fs::create_directory(dir);
    EXPECT_TRUE(run("cleanup_temp_dir", {{"path", dir}}).ok);
}

TEST_F(ExportCommands, DefaultOutputPath) {
    TempFolder home;
    // Both variables are set so that the user's real folders cannot influence the result: with
    // XDG_CONFIG_HOME unset, user-dirs.dirs is looked up in .config under this temporary home.
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
    const std::string h = home.path().string();
    struct Case {
        std::string name, codec, expected_file;
    };
    // The codec is compared exactly, so "VP9" gets .mp4 while "vp9" gets .webm. Forbidden
    // characters become "_" and leading dots go: "../../etc/passwd" turns into ".._.._etc_passwd"
    // and then "_.._etc_passwd". The length limit is 200 bytes without the extension: "a" and 99
    // two-byte letters make 199, and one more letter would make 201.
    const std::vector<Case> cases = {
        {"  My: Launch/Video  ", "vp9", "My_ Launch_Video.webm"},
        {"Demo", "h264", "Demo.mp4"},
        {"Demo", "VP9", "Demo.mp4"},
        // Nothing left, or only what would hide or name no file: a fallback name.
        {" \t\u3000 ", "vp9", "Untitled.webm"},
        {"", "h264", "Untitled.mp4"},
        {"..", "h264", "Untitled.mp4"},
        {".hidden", "h264", "hidden.mp4"},
        // NUL and control characters would cut the path short or break it.
        {std::string("a\0b", 3), "h264", "a_b.mp4"},
        {"line\nbreak\x7f", "h264", "line_break_.mp4"},
        {"../../etc/passwd", "h264", "_.._etc_passwd.mp4"},
        {std::string(300, 'x'), "h264", std::string(200, 'x') + ".mp4"},
        // A cut never splits a character: 99 two-byte letters fit, the 100th is not halved.
        {"a" + [] { std::string t; for (int i = 0; i < 150; ++i) t += "\u00e9"; return t; }(), "h264",
         "a" + [] { std::string t; for (int i = 0; i < 99; ++i) t += "\u00e9"; return t; }() + ".mp4"},
        {"Ends with colon:", "h264", "Ends with colon_.mp4"},
        {"\\*?\"<>|", "h264", "_______.mp4"},
        {"Über  Straße", "h264", "Über  Straße.mp4"},
    };
    for (const auto& c : cases) {
        Answer answer = run("get_default_output_path", {{"documentName", c.name}, {"codec", c.codec}});
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(answer.value, h + "/Videos/" + c.expected_file) << c.name;
    }

    // The user's own folder names win; a disabled videos folder falls back to downloads.
    fs::create_directories(home / ".config");
    export_test::write_text(home / ".config/user-dirs.dirs",
                            "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_DOWNLOAD_DIR=\"/data/dl/\"\n");
    // "$HOME" in the file is replaced by the home folder, which gives <home>/Filme. The file is
    // read again on each call, so the rewrite below takes effect without a restart.
    EXPECT_EQ(run("get_default_output_path", {{"documentName", "A"}, {"codec", "h264"}}).value, h + "/Filme/A.mp4");
    // A videos entry that is just the home folder counts as disabled. The downloads entry ends in
    // a slash, and the result must not contain a double one.
    export_test::write_text(home / ".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"/data/dl/\"\n");
    EXPECT_EQ(run("get_default_output_path", {{"documentName", "A"}, {"codec", "h264"}}).value, "/data/dl/A.mp4");

    // Without a home there is neither a configuration file to read nor a folder to build on, so
    // the path falls back to the current directory.
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(run("get_default_output_path", {{"documentName", "A"}, {"codec", "vp9"}}).value, "./A.webm");

    Answer missing = run("get_default_output_path", json::object());
    EXPECT_EQ(missing.error,
              "invalid args `documentName` for command `get_default_output_path`: command get_default_output_path "
              "missing required key documentName");
}

TEST_F(ExportCommands, EncodeArgumentErrorsRunNothing) {
    // These paths need not exist: each case is refused while its arguments are read, before a file
    // or folder is touched.
    const json good = encode_args("/in", "/out.mp4");
    // Takes the record by value and changes that copy, so `track` stays valid for the cases that
    // follow; `with` does the same for `good`.
    auto patched = [](json record, const std::string& key, json value) {
        record[key] = std::move(value);
        return record;
    };
    auto with = [&](const std::string& key, json value) {
        json a = good;
        a[key] = std::move(value);
        return a;
    };
    json no_tracks = good;
    no_tracks.erase("audioTracks");
    const json track = {{"filePath", "/a.wav"}, {"startTimeMs", 0},  {"trimStartMs", 0}, {"trimEndMs", 0},
                        {"volume", 1},          {"fadeInMs", 0},     {"fadeOutMs", 0}};
    // Two fields are missing but the error names one: `volume` comes before `fadeInMs` in the
    // record, and the first missing field is the one reported.
    json track_missing = track;
    track_missing.erase("volume");
    track_missing.erase("fadeInMs");
    struct Case {
        json arguments;
        std::string error;
    };
    const std::string prefix = "invalid args `";
    // The texts are compared in full. In the list cases one element is valid and the other is not,
    // once in second and once in first place, so the check has to reach past a good track.
    // Arguments that are an array instead of an object are reported as a missing `inputDir`, the
    // first key.
    const std::vector<Case> cases = {
        {with("framerate", 29.97), "invalid args `framerate` for command `encode_frames`: invalid type: floating point `29.97`, expected u32"},
        {no_tracks, "invalid args `audioTracks` for command `encode_frames`: command encode_frames missing required key audioTracks"},
        {with("audioTracks", json::array({track_missing})), "invalid args `audioTracks` for command `encode_frames`: missing field `volume`"},
        {with("audioTracks", json::array({track, 3})), "invalid args `audioTracks` for command `encode_frames`: invalid type: integer `3`, expected struct AudioTrackExport"},
        {with("audioTracks", json::array({patched(track, "volume", nullptr), track})), "invalid args `audioTracks` for command `encode_frames`: invalid type: null, expected f64"},
        {with("audioTracks", json::array({json::object({{"filePath", 1}, {"startTimeMs", 0}, {"trimStartMs", 0}, {"trimEndMs", 0}, {"volume", 1}, {"fadeInMs", 0}, {"fadeOutMs", 0}})})),
         "invalid args `audioTracks` for command `encode_frames`: invalid type: integer `1`, expected a string"},
        {with("audioTracks", json::array({patched(track, "fadeOutMs", "1")})), "invalid args `audioTracks` for command `encode_frames`: invalid type: string \"1\", expected f64"},
        {with("audioTracks", json::object()), "invalid args `audioTracks` for command `encode_frames`: invalid type: map, expected a sequence"},
        {with("totalFrames", -1), "invalid args `totalFrames` for command `encode_frames`: invalid value: integer `-1`, expected u32 (0 to 4294967295)"},
        {json::array(), "invalid args `inputDir` for command `encode_frames`: command encode_frames missing required key inputDir"},
    };
    for (const auto& c : cases) {
        Answer answer = run("encode_frames", c.arguments);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error) << c.arguments.dump();
    }
    // A refused call must leave no trace: no completion event for a job that never began, no claim
    // that would block the next export, and no cancel request.
    EXPECT_TRUE(app_->events().empty());
    EXPECT_FALSE(state_.encoder->is_encoding());
    EXPECT_FALSE(state_.encoder->cancel_requested());
}

TEST_F(ExportCommands, AFailedEncodingIsAnAnswerWithItsCompletionEvent) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const std::string dir = make_scratch();
    app_->fail_emissions();  // an event the page cannot take changes nothing
    // The command itself succeeds although the encoding fails: `ok` is true and the failure sits
    // in the record's `success` and `error`. Only bad arguments or a busy encoder make the call
    // itself fail.
    Answer answer = run("encode_frames", encode_args(dir, "/out.mp4", "av1"));
    ASSERT_TRUE(answer.ok) << answer.error;
    const ordered_json expected = {{"success", false}, {"output_path", nullptr}, {"error", "Unsupported codec: av1"},
                           {"duration_ms", nullptr}, {"file_size_bytes", nullptr}};
    EXPECT_EQ(answer.value, expected);
    auto complete = app_->named("render:encoder-complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0].payload, ordered_json({{"job_id", "job_1"}, {"result", expected}}));
    EXPECT_FALSE(state_.encoder->is_encoding());
    // A second call is admitted only if the first gave the encoder back. Were it still claimed,
    // this would be an error answer and `ok` would be false.
    EXPECT_TRUE(run("encode_frames", encode_args(dir, "/out.mp4", "av1")).ok);
}

TEST_F(ExportCommands, OneEncodingAtATimeAndCancel) {
    TempFolder folder;
    ScopedEnv env("TMPDIR", folder.path().c_str());
    const std::string frames = make_scratch();
    const std::string release = folder / "release", pid_file = folder / "pid";
    const std::string script = export_test::write_script(
        folder, "ffmpeg",
        "echo $$ > '" + pid_file + "'; printf 'frame=45\\nfps=30\\nout_time=00:00:01.500000\\nprogress=continue\\n'; "
        "while [ ! -e '" + release + "' ]; do sleep 0.02; done; printf 'frame=90\\nprogress=end\\n'; "
        "printf 'video' > \"$(for w; do last=$w; done; echo \"$last\")\"");
    render::encoder::set_ffmpeg_candidates({script});

    // With nothing running and no job named there is nothing to stop, and no request may stay
    // behind that would stop the run started next.
    EXPECT_EQ(run("cancel_encoding").value, false);
    EXPECT_FALSE(state_.encoder->cancel_requested());

    // A run that is held until released: a second call is refused meanwhile.
    const std::string output = folder / "out.mp4";
    auto first = export_test::start_call(table_, "encode_frames", encode_args(frames, output), state_);
    // The first progress event proves that the encoder is claimed and the script has started.
    // Without this wait the second call could come first and be the one admitted.
    ASSERT_TRUE(export_test::eventually([&] { return !app_->named("render:encoder-progress").empty(); }));
    EXPECT_TRUE(state_.encoder->is_encoding());
    Answer second = run("encode_frames", encode_args(frames, folder / "other.mp4"));
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error, "An encoding job is already in progress");
    // The one event is the running job's progress. A refused call sends no completion event, which
    // the page could take for the end of the running job, as both calls use "job_1".
    EXPECT_EQ(app_->events().size(), 1u);
    EXPECT_FALSE(state_.encoder->cancel_requested());
    // Creating the file ends the script's wait loop, so the first run can finish.
    export_test::write_text(release, "");

    Answer done = first.get();
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(done.value["success"], true);
    EXPECT_EQ(done.value["output_path"], output);
    // The five bytes are the word "video" that the script wrote.
    EXPECT_EQ(done.value["file_size_bytes"], 5);
    EXPECT_FALSE(state_.encoder->is_encoding());
    auto events = app_->events();
    // Two progress reports, at frames 45 and 90, and then the completion. The percentage below is
    // 45 of 90, which is 50.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "render:encoder-progress");
    EXPECT_EQ(events[0].payload, ordered_json::parse(R"({"job_id":"job_1","progress":{"frames_encoded":45,"total_frames":90,
        "percentage":50.0,"fps":30.0,"time_encoded":"00:00:01.500000"}})"));
    EXPECT_EQ(events[1].payload["progress"]["frames_encoded"], 90);
    EXPECT_EQ(events[2].name, "render:encoder-complete");
    EXPECT_EQ(events[2].payload, ordered_json({{"job_id", "job_1"}, {"result", done.value}}));

    // A cancel during a run ends FFmpeg and frees the encoder.
    fs::remove(release);
    auto cancelled = export_test::start_call(table_, "encode_frames", encode_args(frames, output), state_);
    // The recorder still holds the first run's two progress events, so the third one belongs to
    // this run. The release file is gone by now, so the script is sure to be waiting when the
    // cancel arrives.
    ASSERT_TRUE(export_test::eventually([&] { return app_->named("render:encoder-progress").size() == 3; }));
    // A cancel that names another job leaves this one running.
    EXPECT_EQ(run("cancel_encoding", {{"jobId", "job_other"}}).value, false);
    EXPECT_FALSE(state_.encoder->cancel_requested());
    // A job id of the wrong type is an argument error and not a cancel for whichever job is
    // running; the run has to survive it for the next line to answer true.
    EXPECT_EQ(run("cancel_encoding", {{"jobId", 7}}).error,
              "invalid args `jobId` for command `cancel_encoding`: invalid type: integer `7`, expected a string");
    EXPECT_EQ(run("cancel_encoding", {{"jobId", "job_1"}}).value, true);
    Answer stopped = cancelled.get();
    ASSERT_TRUE(stopped.ok) << stopped.error;
    EXPECT_EQ(stopped.value["success"], false);
    EXPECT_EQ(stopped.value["error"], "Encoding cancelled");
    EXPECT_EQ(stopped.value["output_path"], nullptr);
    // Signal 0 delivers nothing and only asks whether the process exists. A process that has ended
    // but was not waited for would still be found, so this also shows that the child was
    // collected. The file holds the second run's id because the script overwrites it at each
    // start.
    EXPECT_NE(::kill(std::stoi(export_test::read_file(pid_file)), 0), 0);
    EXPECT_FALSE(state_.encoder->is_encoding());
    EXPECT_TRUE(state_.encoder->cancel_requested());  // stays until the next encoding starts
    EXPECT_EQ(app_->named("render:encoder-complete").back().payload["result"], stopped.value);

    // The next encoding clears the request and runs to its end.
    export_test::write_text(release, "");
    // The release file is back before the start, so the script does not wait and the call can be
    // made without a second thread.
    Answer next = run("encode_frames", encode_args(frames, output));
    EXPECT_EQ(next.value["success"], true);
    EXPECT_FALSE(state_.encoder->cancel_requested());
}

// The page may cancel a job whose "encode_frames" is still on its way: that job
// never starts FFmpeg nor makes a file beside its target, and the next job runs.
// Either step, were it taken, shows in the answer whatever the timing: the
// target's folder is missing (making the file beside it fails) and the program
// cannot be started (starting it fails).
TEST_F(ExportCommands, AJobCancelledBeforeItStartsNeverStartsFFmpeg) {
    TempFolder folder;
    ScopedEnv env("TMPDIR", folder.path().c_str());
    const std::string frames = make_scratch();
    // A plain text file without permission to execute, so any attempt to start it would give an
    // error other than "Encoding cancelled".
    const std::string unstartable = folder / "not a program";
    export_test::write_text(unstartable, "not executable");
    render::encoder::set_ffmpeg_candidates({unstartable});
    // Answers false because no job is running, but the named request is remembered and applies
    // once "job_1" claims the encoder.
    EXPECT_EQ(run("cancel_encoding", {{"jobId", "job_1"}}).value, false);
    Answer cancelled = run("encode_frames", encode_args(frames, folder / "missing folder/out.mp4"));
    ASSERT_TRUE(cancelled.ok) << cancelled.error;
    EXPECT_EQ(cancelled.value["success"], false);
    EXPECT_EQ(cancelled.value["error"], "Encoding cancelled");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
        << "only the scratch folder and the unstartable program";
    // A job that was cancelled before it started still gets its completion event, so a page that
    // waits for one is not left hanging.
    EXPECT_EQ(app_->named("render:encoder-complete").size(), 1u);

    const std::string started = folder / "started";
    // Notes each start in a file and then acts as a successful FFmpeg: it writes its last
    // argument, the output, and reports the final frame.
    const std::string script = export_test::write_script(
        folder, "ffmpeg",
        "for w; do out=$w; done; echo \"$out\" >> '" + started + "'; printf 'video' > \"$out\"; "
        "printf 'frame=90\\nprogress=end\\n'");
    render::encoder::set_ffmpeg_candidates({script});
    const std::string target = folder / "out.mp4";
    json next = encode_args(frames, target);
    // The remembered cancel names "job_1" only. Under another id this job must run to its end,
    // which shows that the request does not spill over.
    next["jobId"] = "job_2";
    Answer done = run("encode_frames", next);
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(done.value["success"], true) << done.value.dump();
    EXPECT_EQ(export_test::read_file(target), "video");
    EXPECT_TRUE(fs::exists(started));
}

// The feeder removes frames it has fed: pointed at a folder the app did not
// make, it would delete the user's files. Such a folder is refused untouched.
TEST_F(ExportCommands, AUserFolderIsNeitherReadNorPruned) {
    TempFolder folder;
    const std::string started = folder / "started";
    // The marker file appears as soon as the script runs, so its absence at the end proves that
    // the refusal came before FFmpeg was started.
    render::encoder::set_ffmpeg_candidates({export_test::write_script(
        folder, "ffmpeg", "touch '" + started + "'; cat > /dev/null; printf 'frame=30\\nprogress=end\\n'")});
    const std::string user = folder / "holiday frames";
    fs::create_directory(user);
    for (int number = 1; number <= 30; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.yuv", number);
        // A 16 by 16 yuv420p frame has 256 bytes of brightness and two colour planes of 64,
        // together 384. The frames are complete and correctly named, so the folder is the only
        // reason left to refuse them.
        export_test::write_text(user + name, std::string(384, 'u'));
    }
    json arguments = encode_args(user, folder / "out.mp4");
    arguments["totalFrames"] = 30;
    arguments["frameWidth"] = 16;
    arguments["frameHeight"] = 16;
    arguments["framePixelFormat"] = "yuv420p";
    // The same folder in three spellings: as it is, with a slash at the end and with a "." step
    // inside. None of them may get past the check.
    for (const std::string& dir : {user, user + "/", folder.path().string() + "/./holiday frames"}) {
        arguments["inputDir"] = dir;
        Answer answer = run("encode_frames", arguments);
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(answer.value["success"], false) << dir;
        EXPECT_EQ(answer.value["error"], "Frames are read only from a scratch directory of this session") << dir;
    }
    // All 30 files must still be there, since a feeder that had started would have removed the
    // ones it had fed.
    EXPECT_EQ(std::distance(fs::directory_iterator(user), fs::directory_iterator()), 30);
    EXPECT_FALSE(fs::exists(started));
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
    EXPECT_FALSE(state_.encoder->is_encoding());
}

TEST_F(ExportCommands, AWholeExportThroughTheCommandsWithTheRealFFmpeg) {
    TempFolder source;
    // Makes 30 numbered pictures, one second of video, and a two-second tone. This needs a real
    // ffmpeg on the PATH; without it the command fails and the test ends here.
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=30 -frames:v 30 '" + (source / "f_%04d.png") +
                           "' && ffmpeg -v error -f lavfi -i sine=duration=2 '" + (source / "tone.wav") + "'")
                              .c_str()),
              0);
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    const std::string dir = make_scratch();
    // The ASSERT inside leaves only the lambda, not the test. A failed write is recorded as a
    // failure while the loop goes on to the next file.
    auto send = [&](const std::string& from, const std::string& name) {
        std::string content = export_test::read_file(from);
        Answer answer = run("write_frame", {{"path", dir + "/" + name}, {"data", bytes(content)}});
        ASSERT_TRUE(answer.ok) << answer.error;
    };
    // Counts from 1 as the generated pictures do: f_0001.png is sent as frame_0001.png, up to
    // 0030.
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.png", i);
        send(source / ("f_" + std::string(name)), "frame_" + std::string(name));
    }
    send(source / "tone.wav", "audio_0.wav");

    const std::string output = source / "export.webm";
    // The audio is read from the scratch directory, where it was written under the name
    // audio_0.wav. It starts 200 ms into the video and fades for 100 ms at both ends.
    const json track = {{"filePath", dir + "/audio_0.wav"}, {"startTimeMs", 200}, {"trimStartMs", 0}, {"trimEndMs", 0},
                        {"volume", 1},  {"fadeInMs", 100}, {"fadeOutMs", 100}};
    json arguments = encode_args(dir, output, "vp9", json::array({track}));
    arguments["totalFrames"] = 30;
    Answer answer = run("encode_frames", arguments);
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(answer.value["success"], true) << answer.value.dump();
    EXPECT_EQ(answer.value["file_size_bytes"], fs::file_size(output));

    auto progress = app_->named("render:encoder-progress");
    ASSERT_FALSE(progress.empty());
    // Equal neighbours are allowed, because two reports in a row may carry the same frame count;
    // only a step backwards is wrong.
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_LE(progress[i - 1].payload["progress"]["frames_encoded"], progress[i].payload["progress"]["frames_encoded"]);
    }
    EXPECT_EQ(progress.back().payload["job_id"], "job_1");
    EXPECT_EQ(progress.back().payload["progress"]["frames_encoded"], 30);
    // The completion must be the very last event, as progress arriving after it would reach a page
    // that has already finished with the job.
    EXPECT_EQ(app_->events().back().name, "render:encoder-complete");
    EXPECT_EQ(app_->events().back().payload["result"], answer.value);

    // The native records reach the page with their keys in their fixed order.
    using Keys = std::vector<std::string>;
    // Compared as lists, so a changed order fails as well as a missing or an extra key.
    EXPECT_EQ(keys_of(answer.value), (Keys{"success", "output_path", "error", "duration_ms", "file_size_bytes"}));
    EXPECT_EQ(keys_of(progress.back().payload), (Keys{"job_id", "progress"}));
    EXPECT_EQ(keys_of(progress.back().payload["progress"]),
              (Keys{"frames_encoded", "total_frames", "percentage", "fps", "time_encoded"}));
    EXPECT_EQ(keys_of(app_->events().back().payload), (Keys{"job_id", "result"}));

    EXPECT_TRUE(run("cleanup_temp_dir", {{"path", dir}}).ok);
    EXPECT_FALSE(fs::exists(dir));
}

// The page holds its frame writing to FFmpeg's pace: it asks how many frames the
// encoding of its scratch directory has handed to FFmpeg, and hears each one.
TEST_F(ExportCommands, FramesTakenFollowTheEncodingOfItsScratchDirectory) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    // The folder exists but was not handed out by create_temp_dir, so the question is refused
    // instead of being answered with 0.
    EXPECT_EQ(run("frames_taken", {{"inputDir", tmp.path().string()}, {"after", 0}}).error,
              "Failed to read the frames taken: not a scratch directory of this session");
    const std::string dir = make_scratch();
    // The same registry the commands use, so the directory made by the command above is known
    // here. Calling frames_taken directly lets the test choose the waiting time: when it runs out,
    // the current count is returned and not an error.
    auto& registry = render::commands::TempDirRegistry::instance();
    // Before its encoding starts nothing is taken.
    EXPECT_EQ(render::commands::frames_taken(registry, dir, 0, std::chrono::milliseconds(20)).value(), 0);

    constexpr int kFrames = 8;
    json arguments = encode_args(dir, tmp / "out.mp4");
    arguments["totalFrames"] = kFrames;
    arguments["frameWidth"] = 16;
    arguments["frameHeight"] = 16;
    arguments["framePixelFormat"] = "yuv420p";
    // Started while the scratch directory is still empty: the encoding has to wait for each frame
    // to be written, and runs beside the loop below.
    auto encoding = export_test::start_call(table_, "encode_frames", arguments, state_);
    std::vector<int> heard;
    for (int number = 1; number <= kFrames; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.yuv", number);
        // 384 bytes are one 16 by 16 yuv420p frame. The fill value goes from 16 to 128, which fits
        // a byte, and makes each frame different.
        ASSERT_TRUE(run("write_frame", {{"path", dir + name}, {"data", std::vector<std::uint8_t>(384, 16 * number)}}).ok);
        // Answered as soon as FFmpeg has this frame too.
        heard.push_back(render::commands::frames_taken(registry, dir, number - 1, std::chrono::seconds(20)).value());
    }
    // Each question waits for more than number - 1 frames while only `number` have been written,
    // so the answer can be nothing but `number`. A frame that was not passed on at once would show
    // as a smaller value after the 20 seconds.
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    Answer done = encoding.get();
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(done.value["success"], true) << done.value.dump();
    EXPECT_TRUE(run("cleanup_temp_dir", {{"path", dir}}).ok);
}

TEST_F(ExportCommands, CheckFFmpegAnswersTheStatusRecord) {
    // Needs an installed FFmpeg, as no candidates are set here. The reported path must be the one
    // find_ffmpeg_path gives, so that the status describes the program in use.
    Answer answer = run("check_ffmpeg");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value["available"], true);
    EXPECT_EQ(answer.value["path"], render::encoder::find_ffmpeg_path());
    EXPECT_EQ(answer.value["error"], nullptr);
    EXPECT_TRUE(answer.value["version"].is_string());
    EXPECT_EQ(keys_of(answer.value), (std::vector<std::string>{"available", "version", "path", "error"}));
}

TEST_F(ExportCommands, QuittingRemovesTheScratchDirectoriesWithTheirFrames) {
    TempFolder tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    // In a process of its own: after the way out no encoding starts again.
    // The command bodies are called directly: the forked process has none of the runtime's threads.
    auto& registry = render::commands::TempDirRegistry::instance();
    // The exit code tells what happened: 2 means the preparation failed, 3 that the directory or
    // its registration was left over, 0 that both are gone. std::_Exit skips destructors, so `tmp`
    // cannot remove the folder in the child and hide a leftover. What the child does to its
    // registry does not reach the parent.
    EXPECT_EXIT(
        {
            auto created = render::commands::create_temp_dir(registry);
            if (!created.ok()) std::_Exit(2);
            const std::string dir = created.value().get<std::string>();
            if (!render::commands::write_frame(registry, dir + "/frame_0001.png", bytes("png")).ok()) std::_Exit(2);
            render::commands::abandon_exports(registry);
            std::_Exit(fs::exists(dir) || registry.contains(dir) ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
