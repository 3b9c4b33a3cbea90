#pragma once
// Bodies of the export commands, callable without the dispatch for tests; the
// registration in export_commands.cpp reads the arguments and calls these.
#include "core/app_handle.h"
#include "core/dispatch.h"
#include "render/commands/encoder_state.h"
#include "render/commands/temp_dir_registry.h"
#include "render/encoder/encode.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::render::commands {

// The payloads of "render:encoder-progress" and "render:encoder-complete".
nlohmann::ordered_json encoder_progress_event(const std::string& job_id, const encoder::EncoderProgress& progress);
nlohmann::ordered_json encoder_complete_event(const std::string& job_id, const encoder::EncoderResult& result);

CommandResult check_ffmpeg();
CommandResult create_temp_dir(TempDirRegistry& registry);
// Writes `data` to `path`, or, with `same_as`, gives the earlier file `same_as`
// of the same scratch directory the second name `path`.
CommandResult write_frame(TempDirRegistry& registry, const std::string& path, const std::vector<std::uint8_t>& data,
                          const std::optional<std::string>& same_as = std::nullopt);
CommandResult cleanup_temp_dir(TempDirRegistry& registry, const std::string& path);
// How many frames of the scratch directory `dir` its encoding has handed to
// FFmpeg: answered as soon as that is more than `after`, else after at most
// `limit` (0 before the encoding starts). The page writes frames only a bounded
// amount ahead of this count.
inline constexpr std::chrono::milliseconds kFramesTakenWait{1000};
CommandResult frames_taken(TempDirRegistry& registry, const std::string& dir, std::uint32_t after,
                           std::chrono::milliseconds limit = kFramesTakenWait);
// Fails only when another encoding holds the encoder; a failed run is an answer.
// The frames are read (and the fed ones removed) only from a scratch directory
// of this session: any other folder is refused before FFmpeg starts.
CommandResult encode_frames(TempDirRegistry& registry, EncoderState& state, AppHandle* app,
                            const encoder::EncodeRequest& request, const std::string& job_id);
// Whether an encoding (the job's, when a job id is given) was running; if so the request reaches it.
bool cancel_encoding(EncoderState& state, const std::optional<std::string>& job_id = std::nullopt);

// For the editor's way out: ends the encodings (their half-written videos are
// removed) and removes the export's scratch directories with their frames.
void abandon_exports(TempDirRegistry& registry);

// The folder that "get_default_output_path" proposes: the user's videos folder,
// then downloads, then ".".
std::string default_output_folder();
// The file name (without extension) for a document: no separators, NUL or
// control characters, no leading dots, at most kMaxFileStem bytes, and
// kFallbackFileStem when nothing is left.
inline constexpr std::size_t kMaxFileStem = 200;
inline constexpr const char* kFallbackFileStem = "Untitled";
std::string safe_file_stem(const std::string& document_name);
std::string default_output_path(const std::string& folder, const std::string& document_name, const std::string& codec);
std::string get_default_output_path(const std::string& document_name, const std::string& codec);

// Reads "audioTracks" of "encode_frames".
std::vector<encoder::AudioTrackExport> read_audio_tracks(const nlohmann::json& args, const std::string& command);

}  // namespace vorlane::render::commands

namespace vorlane {

// Adds the export commands to the program's table.
void register_export_commands(CommandTable& table);

}  // namespace vorlane
