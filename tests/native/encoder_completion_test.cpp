// The page starts its next export when it hears "render:encoder-complete", so the
// encoder must already be free by then.
#include "render/commands/encoder_state.h"

#include "export_test_support.h"

#include <atomic>

using namespace vorlane;
using nlohmann::json;

namespace {

// Notes whether the encoder was still busy when the completion event went out.
class CompletionProbe : public AppHandle {
public:
    explicit CompletionProbe(std::shared_ptr<EncoderState> encoder) : encoder_(std::move(encoder)) {}
    Result<void> emit(const std::string& event, const nlohmann::ordered_json&) override {
        if (event == "render:encoder-complete") {
            busy_at_completion = encoder_->is_encoding();
            ++completions;
        }
        return {};
    }
    std::atomic<bool> busy_at_completion{true};
    std::atomic<int> completions{0};

private:
    std::shared_ptr<EncoderState> encoder_;
};

}  // namespace

TEST(EncoderCompletion, TheEncoderIsFreeWhenTheCompletionEventGoesOut) {
    ManagedState state;
    state.encoder = std::make_shared<EncoderState>();
    auto probe = std::make_shared<CompletionProbe>(state.encoder);
    state.app = probe;
    const json args = {{"inputDir", "/in"}, {"outputPath", "/out.mp4"}, {"framerate", 30}, {"codec", "av1"},
                       {"totalFrames", 1},  {"jobId", "job_1"},       {"audioTracks", json::array()}};
    export_test::Answer answer = export_test::call(program_commands(), "encode_frames", args, state);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(probe->completions.load(), 1);
    EXPECT_FALSE(probe->busy_at_completion.load());
}
