// Claiming the encoder and cancelling are ordered steps: every interleaving of
// claims, cancels and releases, played one step at a time.
#include "render/commands/encoder_state.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace vorlane;

namespace {

struct Claim {
    std::string job;
};
// An empty job means whichever job is running. `recorded` is the answer expected from
// request_cancel, and false does not mean without effect: naming a job that has not claimed yet
// answers false, yet that job is asked to stop once it claims.
struct Cancel {
    std::optional<std::string> job;
    bool recorded;
};
struct Release {
    std::string job;
};
using Step = std::variant<Claim, Cancel, Release>;

// The steps run in order against one fresh EncoderState, and `stopped` is compared only after the
// last of them.
struct Case {
    std::string name;
    std::vector<Step> steps;
    // Per claimed job, at the end: whether its encoding is asked to stop.
    std::map<std::string, bool> stopped;
};

}  // namespace

TEST(EncoderState, ClaimsAndCancelsInEveryOrder) {
    const std::vector<Case> cases = {
        {"a cancel right after the claim reaches the encoding", {Claim{"a"}, Cancel{{}, true}}, {{"a", true}}},
        {"a cancel while idle reaches nothing", {Cancel{{}, false}, Claim{"a"}}, {{"a", false}}},
        {"a cancel for the ending job does not reach the next",
         {Claim{"a"}, Release{"a"}, Claim{"b"}, Cancel{"a", false}},
         {{"a", false}, {"b", false}}},
        {"a cancel for the running job by name", {Claim{"a"}, Cancel{"a", true}}, {{"a", true}}},
        {"a cancel for a job whose start is still on its way", {Cancel{"a", false}, Claim{"a"}}, {{"a", true}}},
        {"a cancel for another job does not reach the running one",
         {Claim{"a"}, Cancel{"b", false}, Release{"a"}, Claim{"c"}},
         {{"a", false}, {"c", false}}},
        {"a cancel of the last job does not outlive it", {Claim{"a"}, Cancel{{}, true}, Release{"a"}, Claim{"b"}},
         {{"b", false}}},
        {"a second claim is refused and changes nothing", {Claim{"a"}, Cancel{{}, true}, Claim{"b"}}, {{"a", true}}},
        {"a stale release frees nothing",
         {Claim{"a"}, Release{"a"}, Claim{"b"}, Release{"a"}, Cancel{"b", true}},
         {{"b", true}}},
    };
    for (const auto& c : cases) {
        EncoderState state;
        // Holds a ticket only for claims that were granted, so a refused job such as the second
        // claim's "b" has no entry and cannot be listed in `stopped`.
        std::map<std::string, std::uint64_t> tickets;
        for (const auto& step : c.steps) {
            if (auto* claim = std::get_if<Claim>(&step)) {
                if (auto ticket = state.claim(claim->job)) tickets[claim->job] = *ticket;
            } else if (auto* cancel = std::get_if<Cancel>(&step)) {
                EXPECT_EQ(state.request_cancel(cancel->job), cancel->recorded) << c.name;
            } else if (auto* release = std::get_if<Release>(&step)) {
                // Releases by the ticket the job got, not by its name. In the stale case "a" is
                // released again while "b" runs: the old ticket must not free the encoder, or the
                // cancel for "b" after it would answer false.
                state.release(tickets.at(release->job));
            }
        }
        for (const auto& [job, stopped] : c.stopped) {
            // Stops here when the expected claim was refused, because at() on the next line would
            // throw for a missing ticket.
            ASSERT_TRUE(tickets.count(job)) << c.name;
            EXPECT_EQ(state.cancel_requested(tickets.at(job)), stopped) << c.name << ": " << job;
        }
    }
}
