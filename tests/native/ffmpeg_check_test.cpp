// Finding FFmpeg and the "-version" check, with stand-in programs for each outcome.
#include "render/encoder/ffmpeg.h"

#include "export_test_support.h"

using namespace vorlane::render::encoder;
using export_test::TempFolder;
using export_test::write_script;

// The same two-entry list is looked up again as files appear, the later entry first. The answer
// therefore moves from the bare name to `local` and then to `homebrew`, which wins although
// `local` still exists. No earlier answer may be remembered between the calls.
TEST(FindFFmpeg, FirstExistingCandidateWinsElseTheBareName) {
    TempFolder folder;
    const std::string homebrew = folder / "homebrew-ffmpeg", local = folder / "local-ffmpeg", dir = folder / "dir-ffmpeg";
    EXPECT_EQ(find_ffmpeg_path({homebrew, local}), "ffmpeg");
    write_script(folder, "local-ffmpeg", "exit 0");
    EXPECT_EQ(find_ffmpeg_path({homebrew, local}), local);
    write_script(folder, "homebrew-ffmpeg", "exit 0");
    EXPECT_EQ(find_ffmpeg_path({homebrew, local}), homebrew);
    // Any entry counts, a directory or a link to one too; whether it runs is the check's business.
    std::filesystem::create_directory(dir);
    std::filesystem::create_symlink(dir, folder / "link-ffmpeg");
    EXPECT_EQ(find_ffmpeg_path({dir, local}), dir);
    EXPECT_EQ(find_ffmpeg_path({folder / "link-ffmpeg", local}), folder / "link-ffmpeg");
    // Existence is judged at the end of the link: one whose target is missing counts as no entry,
    // so the search goes on to the next candidate.
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_EQ(find_ffmpeg_path({folder / "dangling", local}), local);

    // The order matters as much as the members, because the first existing path wins when several
    // are installed.
    EXPECT_EQ(default_ffmpeg_candidates(),
              (std::vector<std::string>{"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg",
                                        "/snap/bin/ffmpeg"}));
}

TEST(CheckFFmpeg, Shapes) {
    TempFolder folder;
    struct Case {
        std::string script;  // empty: use the path as is
        std::string path;
        std::string json;  // expected record; "{path}" stands for the program path
    };
    std::filesystem::create_directory(folder / "a-directory");
    // The "indented" case has leading and doubled blanks, a CRLF line end and a second version
    // line; the answer is still `n7.0-x`, without the carriage return.
    const std::vector<Case> cases = {
        {"echo 'ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000'; echo 'built with gcc' >&2; exit 0", "ok",
         R"({"available":true,"version":"5.1.9-0+deb12u1","path":"{path}","error":null})"},
        {"exit 0", "silent", R"({"available":true,"version":"unknown","path":"{path}","error":null})"},
        {"printf '   ffmpeg  version  n7.0-x\\r\\nffmpeg version 1'", "indented",
         R"({"available":true,"version":"n7.0-x","path":"{path}","error":null})"},
        {"echo 'ffmpeg version 5.1'; exit 1", "exit1",
         R"({"available":false,"version":null,"path":null,"error":"FFmpeg returned non-zero exit code"})"},
        {"kill -9 $$", "killed",
         R"({"available":false,"version":null,"path":null,"error":"FFmpeg returned non-zero exit code"})"},
        {"", folder / "missing",
         R"j({"available":false,"version":null,"path":null,"error":"Failed to run FFmpeg: No such file or directory (os error 2)"})j"},
        {"", folder / "a-directory",
         R"j({"available":false,"version":null,"path":null,"error":"Failed to run FFmpeg: Permission denied (os error 13)"})j"},
    };
    for (const auto& c : cases) {
        // With a script, `path` is only a name inside the folder and write_script returns the full
        // path; without one it is already complete.
        std::string path = c.script.empty() ? c.path : write_script(folder, c.path, c.script);
        std::string expected = c.json;
        if (auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
        // Comparing the dumped text pins the order of the keys as well as their values.
        EXPECT_EQ(to_ordered_json(check_ffmpeg(path)).dump(), expected) << c.path;
    }
}

// Each noise line is 36 bytes with its newline, so 2000 of them make 72,000 bytes, more than the
// usual 64 KiB pipe buffer on Linux. The script writes them before its version line, so a reader
// that waited for stdout to end before draining stderr would block along with it.
TEST(CheckFFmpeg, ARunThatPrintsMuchOnBothStreamsDoesNotStall) {
    TempFolder folder;
    std::string path = write_script(folder, "chatty",
                                    "i=0; while [ $i -lt 2000 ]; do echo 'noise noise noise noise noise noise' >&2; "
                                    "i=$((i+1)); done; echo 'ffmpeg version 9.9'; exit 0");
    auto status = check_ffmpeg(path);
    EXPECT_TRUE(status.available);
    EXPECT_EQ(status.version, "9.9");
}

// Needs a working FFmpeg on the machine, unlike the tests above, which bring their own scripts.
TEST(CheckFFmpeg, TheInstalledProgram) {
    auto status = check_ffmpeg();
    ASSERT_TRUE(status.available) << status.error.value_or("");
    EXPECT_EQ(status.path, find_ffmpeg_path());
    ASSERT_TRUE(status.version);
    EXPECT_NE(*status.version, "unknown");
}
