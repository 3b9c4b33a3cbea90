/*
 * Carries out the export commands the page calls: making and removing scratch directories, storing
 * frames, running an encoding and proposing an output path. register_export_commands ties command
 * names to lambdas that read the JSON arguments and call the functions above it. create_temp_dir
 * enters a directory in the TempDirRegistry, and storing a frame, waiting for frames taken,
 * encoding and cleanup look it up there before they go on. encode_frames and cancel_encoding meet
 * in the EncoderState: the first claims a ticket and keeps asking whether it was cancelled, the
 * second records the request.
 */
#include "render/commands/export_commands.h"

#include "config/user_dirs.h"
#include "core/runtime.h"
#include "render/encoder/ffmpeg.h"
#include "render/encoder/frame_feed.h"
#include "render/encoder/scratch.h"
#include "render/encoder/text.h"

#include <cstdlib>

namespace vorlane {

namespace commands = render::commands;
namespace encoder = render::encoder;
using nlohmann::json;
using nlohmann::ordered_json;

namespace render::commands {

namespace {

// Each prefix is completed by a cause appended to it. They are plain C strings, so one side of the
// + must be a std::string, hence the explicit conversion wherever the cause is a literal too.
constexpr const char* kWriteFrameFailed = "Failed to write frame: ";
constexpr const char* kCleanupFailed = "Failed to cleanup temp directory: ";
constexpr const char* kCreateFailed = "Failed to create temp directory: ";

}  // namespace


// The job id travels beside the progress, so a listener can tell which job an event belongs to.
// ordered_json keeps the keys in the order they are inserted here.
ordered_json encoder_progress_event(const std::string& job_id, const encoder::EncoderProgress& progress) {
    ordered_json event = ordered_json::object();
    event["job_id"] = job_id;
    event["progress"] = encoder::to_ordered_json(progress);
    return event;
}

ordered_json encoder_complete_event(const std::string& job_id, const encoder::EncoderResult& result) {
    ordered_json event = ordered_json::object();
    event["job_id"] = job_id;
    event["result"] = encoder::to_ordered_json(result);
    return event;
}

CommandResult check_ffmpeg() { return CommandResult::success(encoder::to_ordered_json(encoder::check_ffmpeg())); }

CommandResult create_temp_dir(TempDirRegistry& registry) {
    auto created = encoder::create_temp_dir();
    if (!created.ok()) return CommandResult::failure(kCreateFailed + created.error());
    // The directory outlives the command: only "cleanup_temp_dir" removes it.
    std::string path = encoder::utf8_lossy(created.value().release());
    // The same text is registered and returned. The later commands look the directory up by exact
    // text, so the page has to send back just this string.
    registry.add(path);
    return CommandResult::success(path);
}

namespace {

// The failure text when `path` is no file directly inside a scratch directory of this session.
std::optional<std::string> outside_scratch(TempDirRegistry& registry, const std::string& path) {
    // Splits at the last slash and looks the front part up as it stands. With "/tmp/x" registered,
    // "/tmp/x/f.png" gives "/tmp/x" and passes, while "/tmp/x/sub/f.png" gives "/tmp/x/sub", which
    // is not registered, and is refused.
    auto slash = path.rfind('/');
    if (slash == std::string::npos || !registry.contains(path.substr(0, slash))) {
        return std::string(kWriteFrameFailed) + "path is not inside a scratch directory of this session";
    }
    // The name cannot hold a slash after the split, but "." and ".." would still mean a directory,
    // and a NUL would end the path early in a system call.
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        return std::string(kWriteFrameFailed) + "invalid file name";
    }
    return std::nullopt;
}

}  // namespace

// Checks the target first, then the repeated file, and touches the disk only when both pass. With
// same_as given, data is ignored.
CommandResult write_frame(TempDirRegistry& registry, const std::string& path, const std::vector<std::uint8_t>& data,
                          const std::optional<std::string>& same_as) {
    if (auto refused = outside_scratch(registry, path)) return CommandResult::failure(*refused);
    if (same_as) {
        if (auto refused = outside_scratch(registry, *same_as)) return CommandResult::failure(*refused);
        // Both paths have passed outside_scratch, so each contains a slash and rfind cannot return
        // npos here. Two scratch directories of the session may both be registered, so this
        // comparison is what keeps a link within one of them.
        if (same_as->substr(0, same_as->rfind('/')) != path.substr(0, path.rfind('/'))) {
            return CommandResult::failure(std::string(kWriteFrameFailed) + "the repeated file is in another directory");
        }
    }
    auto written = same_as ? encoder::link_frame(*same_as, path) : encoder::write_frame(path, data);
    if (!written.ok()) return CommandResult::failure(kWriteFrameFailed + written.error());
    return CommandResult::success();
}

CommandResult cleanup_temp_dir(TempDirRegistry& registry, const std::string& path) {
    if (!registry.contains(path)) {
        return CommandResult::failure(std::string(kCleanupFailed) + "not a scratch directory of this session");
    }
    // The entry leaves the registry only after the removal succeeded. After a failure the
    // directory stays registered, so the page can call the command again for it.
    if (auto removed = encoder::remove_dir_all(path); !removed.ok()) {
        return CommandResult::failure(kCleanupFailed + removed.error());
    }
    registry.remove(path);
    return CommandResult::success();
}

// Holds the calling thread until the count passes `after` or the limit runs out, so a caller
// learns of progress by asking again with the last count it got.
CommandResult frames_taken(TempDirRegistry& registry, const std::string& dir, std::uint32_t after,
                           std::chrono::milliseconds limit) {
    if (!registry.contains(dir)) {
        return CommandResult::failure("Failed to read the frames taken: not a scratch directory of this session");
    }
    return CommandResult::success(encoder::FramesTaken::instance().wait_beyond(dir, after, limit));
}

CommandResult encode_frames(TempDirRegistry& registry, EncoderState& state, AppHandle* app,
                            const encoder::EncodeRequest& request, const std::string& job_id) {
    // A refused claim returns before any event is sent and leaves nothing to release. After a
    // successful one, release below must be reached, or each later claim is turned away.
    const auto ticket = state.claim(job_id);
    if (!ticket) return CommandResult::failure("An encoding job is already in progress");

    // An event the page cannot receive must neither fail the command nor stop the encoding.
    auto emit = [app](const char* event, const ordered_json& payload) {
        // Without an app handle the events are dropped and the encoding runs just the same. The
        // outcome of capture is discarded on purpose.
        if (app) (void)capture([&] { return app->emit(event, payload); });
    };
    auto on_progress = [&emit, &job_id](const encoder::EncoderProgress& progress) {
        emit("render:encoder-progress", encoder_progress_event(job_id, progress));
    };
    // A user who cancels expects the encoding to stop: the run ends FFmpeg.
    auto cancelled = [&state, ticket = *ticket] { return state.cancel_requested(ticket); };

    // The feeder removes the frames it has fed: it must never be pointed at the user's own files.
    auto run = registry.contains(request.input_dir)
                   ? capture([&] { return encoder::encode_frames(request, on_progress, cancelled); })
                   : Result<encoder::EncoderResult>(encoder::EncoderResult::failure(
                         "Frames are read only from a scratch directory of this session"));
    // There are two kinds of failure here. A refused directory arrives as an ok Result that
    // already holds a failed EncoderResult and is moved out as it is; a failed capture has only an
    // error text, which is wrapped into an EncoderResult. Either way the page gets one completion
    // event and one answer of the same shape.
    const encoder::EncoderResult result =
        run.ok() ? std::move(run).value() : encoder::EncoderResult::failure(run.error());
    // Released before the completion event, so the next export is admitted by the time the page hears of it.
    state.release(*ticket);
    emit("render:encoder-complete", encoder_complete_event(job_id, result));
    return CommandResult::success(encoder::to_ordered_json(result));
}

bool cancel_encoding(EncoderState& state, const std::optional<std::string>& job_id) {
    return state.request_cancel(job_id);
}

// Encodings are ended before the directories go, since a running one still reads frames from them.
// all returns a copy, so removing entries inside the loop does not disturb it. A directory that
// cannot be removed stays registered and the loop goes on to the next.
void abandon_exports(TempDirRegistry& registry) {
    encoder::abandon_encodings();
    for (const auto& path : registry.all()) {
        if (encoder::remove_dir_all(path).ok()) registry.remove(path);
    }
}

std::string default_output_folder() {
    const char* home_env = std::getenv("HOME");
    // A HOME that is unset or not absolute counts as no home. Trailing slashes are dropped, so
    // "/home/u//" becomes "/home/u", but a lone "/" is kept.
    std::string home = home_env && home_env[0] == '/' ? home_env : "";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // Answers "" for a folder that should be passed over. The fallback name is used only when
    // read_user_dir has no answer; a disabled folder stays "" and does not turn into the fallback.
    // Without a home there is nothing to put the fallback under, so that is "" too.
    auto named = [&](const std::string& kind, const char* fallback) -> std::string {
        if (auto dir = config::read_user_dir(kind, home)) return dir->string();  // "" when disabled
        return home.empty() ? std::string() : home + "/" + fallback;
    };
    if (auto videos = named("VIDEOS", "Videos"); !videos.empty()) return videos;
    if (auto downloads = named("DOWNLOAD", "Downloads"); !downloads.empty()) return downloads;
    return ".";
}

std::string safe_file_stem(const std::string& document_name) {
    // Separators, NUL and other control characters would change which file is
    // meant (or cut the path short); they and the characters other systems
    // refuse in names become "_".
    std::string name = document_name;
    for (char& c : name) {
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': c = '_'; break;
            default: break;
        }
    }
    // Invalid bytes are replaced before the trimming and the cut below, which both work on whole
    // UTF-8 characters. Trimming comes before the control characters are replaced, so a line break
    // at the end disappears while one in the middle becomes "_": "a\nb\n" gives "a_b".
    name = encoder::trim_unicode_whitespace(encoder::utf8_lossy(name));
    for (char& c : name) {
        // The cast matters where char is signed: bytes of multi-byte characters would be negative
        // there, count as less than 0x20 and be overwritten.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '_';
    }
    // A leading dot would hide the file; the name alone "." or ".." is no file at all.
    std::size_t dots = name.find_first_not_of('.');
    // "..draft" becomes "draft". A name of dots alone, or an empty one, gives npos and ends up
    // empty, which leads to the fallback at the end.
    name.erase(0, dots == std::string::npos ? name.size() : dots);
    // The limit counts bytes, not characters. With 199 ASCII letters followed by a two-byte "é"
    // the size is 201; byte 200 is the second half of that character, so the cut moves back to 199
    // and drops it whole. The shortened name is trimmed again because the cut may leave a space at
    // its end.
    if (name.size() > kMaxFileStem) {
        std::size_t cut = kMaxFileStem;
        // Never inside a character: back up to the start of one.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = encoder::trim_unicode_whitespace(name.substr(0, cut));
    }
    return name.empty() ? kFallbackFileStem : name;
}

// Any codec other than "vp9" gets the "mp4" extension. The slash is added only when the folder
// lacks one: "." and an empty document name give "./Untitled.mp4".
std::string default_output_path(const std::string& folder, const std::string& document_name, const std::string& codec) {
    std::string file_name = safe_file_stem(document_name) + "." + (codec == "vp9" ? "webm" : "mp4");
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return encoder::utf8_lossy(path + file_name);
}

std::string get_default_output_path(const std::string& document_name, const std::string& codec) {
    return default_output_path(default_output_folder(), document_name, codec);
}

// The first bad track fails the whole argument, and no partial list is returned. The errors name
// "audioTracks" as the key, not the position of the track. Only presence and type are checked
// here; the numbers are passed on without a range check.
std::vector<encoder::AudioTrackExport> read_audio_tracks(const json& arguments, const std::string& command) {
    const std::string key = "audioTracks";
    const json& value = args::read_value(arguments, command, key);
    if (!value.is_array()) args::fail(command, key, args::mismatch(value, "a sequence"));
    std::vector<encoder::AudioTrackExport> tracks;
    tracks.reserve(value.size());
    for (const json& item : value) {
        if (!item.is_object()) args::fail(command, key, args::mismatch(item, "struct AudioTrackExport"));
        // Relies on args::fail not returning, since the line after it dereferences the iterator.
        auto field = [&](const char* name) -> const json& {
            auto it = item.find(name);
            if (it == item.end()) args::fail(command, key, std::string("missing field `") + name + "`");
            return *it;
        };
        // Every field is checked for presence in declaration order first, as one
        // record reader would, then for its type.
        static const char* const names[] = {"filePath", "startTimeMs", "trimStartMs", "trimEndMs", "volume", "fadeInMs", "fadeOutMs"};
        for (const char* name : names) field(name);
        encoder::AudioTrackExport track;
        const json& file_path = field("filePath");
        if (!file_path.is_string()) args::fail(command, key, args::mismatch(file_path, "a string"));
        track.file_path = file_path.get<std::string>();
        auto number = [&](const char* name) {
            const json& v = field(name);
            // Integers are accepted as well as fractions, and both are converted to double.
            if (!v.is_number()) args::fail(command, key, args::mismatch(v, "f64"));
            return v.get<double>();
        };
        track.start_time_ms = number("startTimeMs");
        track.trim_start_ms = number("trimStartMs");
        track.trim_end_ms = number("trimEndMs");
        track.volume = number("volume");
        track.fade_in_ms = number("fadeInMs");
        track.fade_out_ms = number("fadeOutMs");
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace render::commands

void register_export_commands(CommandTable& table) {
    table.add("write_frame", CommandMode::Blocking, [](const json& a, ManagedState&) {
        std::string path = args::read_string(a, "write_frame", "path");
        // "sameAs": an earlier file of the directory whose content this one repeats (a still frame); no data then.
        std::optional<std::string> same_as;
        if (a.is_object() && a.contains("sameAs")) same_as = args::read_string(a, "write_frame", "sameAs");
        std::vector<std::uint8_t> data = same_as ? std::vector<std::uint8_t>{} : args::read_bytes(a, "write_frame", "data");
        return commands::write_frame(commands::TempDirRegistry::instance(), path, data, same_as);
    });
    table.add("check_ffmpeg", CommandMode::Blocking, [](const json&, ManagedState&) { return commands::check_ffmpeg(); });
    table.add("encode_frames", CommandMode::Blocking, [](const json& a, ManagedState& state) {
        const std::string name = "encode_frames";
        encoder::EncodeRequest request;
        request.input_dir = args::read_string(a, name, "inputDir");
        request.output_path = args::read_string(a, name, "outputPath");
        request.framerate = args::read_u32(a, name, "framerate");
        request.codec = args::read_string(a, name, "codec");
        request.total_frames = args::read_u32(a, name, "totalFrames");
        // Given by a page that sends raw pixels; without them the frames are PNG pictures.
        if (a.is_object() && a.contains("frameWidth")) request.frame_width = args::read_u32(a, name, "frameWidth");
        if (a.is_object() && a.contains("frameHeight")) request.frame_height = args::read_u32(a, name, "frameHeight");
        if (a.is_object() && a.contains("framePixelFormat")) request.pixel_format = args::read_string(a, name, "framePixelFormat");
        std::string job_id = args::read_string(a, name, "jobId");
        request.audio_tracks = commands::read_audio_tracks(a, name);
        // Looked at only after the arguments are read, so a malformed call is reported as such
        // even when there is no encoder state.
        if (!state.encoder) return CommandResult::failure("Encoder state is not available");
        return commands::encode_frames(commands::TempDirRegistry::instance(), *state.encoder, state.app.get(), request,
                                       job_id);
    });
    table.add("cancel_encoding", CommandMode::Async, [](const json& a, ManagedState& state) {
        // "jobId" is optional: without it the cancel reaches whichever encoding runs.
        std::optional<std::string> job_id;
        if (a.is_object() && a.contains("jobId")) job_id = args::read_string(a, "cancel_encoding", "jobId");
        // The answer comes as soon as the request is recorded; the encoding itself ends later,
        // when it next asks for its cancel flag. With no encoder state there is nothing to stop,
        // so the answer is false.
        return CommandResult::success(state.encoder ? commands::cancel_encoding(*state.encoder, job_id) : false);
    });
    table.add("create_temp_dir", CommandMode::Sync, [](const json&, ManagedState&) {
        return commands::create_temp_dir(commands::TempDirRegistry::instance());
    });
    table.add("cleanup_temp_dir", CommandMode::Blocking, [](const json& a, ManagedState&) {
        std::string path = args::read_string(a, "cleanup_temp_dir", "path");
        return commands::cleanup_temp_dir(commands::TempDirRegistry::instance(), path);
    });
    table.add("frames_taken", CommandMode::Blocking, [](const json& a, ManagedState&) {
        std::string dir = args::read_string(a, "frames_taken", "inputDir");
        std::uint32_t after = args::read_u32(a, "frames_taken", "after");
        // No limit is passed, so the default kFramesTakenWait applies.
        return commands::frames_taken(commands::TempDirRegistry::instance(), dir, after);
    });
    table.add("get_default_output_path", CommandMode::Sync, [](const json& a, ManagedState&) {
        std::string document_name = args::read_string(a, "get_default_output_path", "documentName");
        std::string codec = args::read_string(a, "get_default_output_path", "codec");
        return CommandResult::success(commands::get_default_output_path(document_name, codec));
    });
}

}  // namespace vorlane
