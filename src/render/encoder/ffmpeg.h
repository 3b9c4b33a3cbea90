#pragma once
// Finding the FFmpeg program and checking that it runs.
#include "render/encoder/records.h"

#include <string>
#include <vector>

namespace vorlane::render::encoder {

// The places FFmpeg is looked for, in order.
const std::vector<std::string>& default_ffmpeg_candidates();

// The first candidate that exists (any kind of entry, links followed), else the
// bare name "ffmpeg" for the executable search path. Never fails.
std::string find_ffmpeg_path();
std::string find_ffmpeg_path(const std::vector<std::string>& candidates);

// ffprobe, found the way FFmpeg is: the first candidate folder that holds an
// "ffprobe", else the bare name "ffprobe" for the executable search path.
std::string find_ffprobe_path();
std::string find_ffprobe_path(const std::vector<std::string>& ffmpeg_candidates);

// Lets tests point discovery at stand-in programs; an empty list restores the defaults.
void set_ffmpeg_candidates(std::vector<std::string> candidates);

// Runs the found program with "-version".
FFmpegStatus check_ffmpeg();
FFmpegStatus check_ffmpeg(const std::string& program);

// The version word of "-version" output: the third word of its first line, or "unknown".
std::string version_word(const std::string& output);

}  // namespace vorlane::render::encoder
