// A library file's load on an output told to follow the source's rate: an
// exclusive output is asked again, before anything is decoded, for the rate the
// opened file declares; a shared output, or the option off, leaves the output as
// the first switch fitted it. A device that refuses the rate fails the track.
#include <gtest/gtest.h>

#include "core/audio/decoder/support.hpp"
#include "decoder_rig.hpp"

namespace larkspin::test {
namespace {

using wire::Value;

struct Requests {
    std::mutex m;
    std::vector<std::optional<decoder::StreamFormat>> seen;
    std::size_t count() {
        std::lock_guard l(m);
        return seen.size();
    }
};

// An output that records what each load asks of it and refuses any rate in
// `refused`.
std::function<void(HookHost&)> recording_output(std::shared_ptr<Requests> log, bool exclusive,
                                                std::optional<std::uint32_t> refused = std::nullopt) {
    return [=](HookHost& host) {
        host.switch_for_stream = [=](std::optional<decoder::StreamFormat>& request)
            -> tl::expected<decoder::SwitchOutcome, std::string> {
            std::lock_guard l(log->m);
            log->seen.push_back(request);
            if (request && refused && request->rate == *refused) return tl::unexpected(std::string("device refused the rate"));
            return decoder::SwitchOutcome{};
        };
        host.exclusive_engaged = [exclusive] { return exclusive; };
    };
}

TEST(RateMatching, AnExclusiveOutputIsAskedForTheOpenedFilesOwnRate) {
    struct Case {
        const char* name;
        bool match;
        bool exclusive;
        int file_rate;
        std::optional<std::uint32_t> asked;  // the second request's rate, none when there is none
    };
    const Case cases[] = {
        {"96 kHz, exclusive", true, true, 96000, 96000},
        {"44.1 kHz, exclusive", true, true, 44100, 44100},
        {"shared output", true, false, 96000, std::nullopt},
        {"option off", false, true, 96000, std::nullopt},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<Requests>();
        DecoderRig rig(recording_output(log, c.exclusive));
        rig.state->match_source_rate.store(c.match);
        const auto file = make_flac(rig.dir.path(), "a", sine_frames(4800, 440.0, 0.3), c.file_rate);
        rig.send(DecoderRig::load(file, 3, 1));
        ASSERT_TRUE(rig.wait_state("ended", 3)) << c.name;

        std::lock_guard l(log->m);
        ASSERT_EQ(log->seen.size(), c.asked ? 2u : 1u) << c.name;
        EXPECT_FALSE(log->seen[0]) << c.name;  // a PCM file asks the first switch for nothing
        if (!c.asked) continue;
        ASSERT_TRUE(log->seen[1]) << c.name;
        EXPECT_EQ(log->seen[1]->rate, *c.asked) << c.name;
        EXPECT_FALSE(log->seen[1]->channels) << c.name;
        EXPECT_FALSE(log->seen[1]->dop) << c.name;
    }
}

TEST(RateMatching, ARateTheDeviceRefusesFailsTheTrackUnplayed) {
    auto log = std::make_shared<Requests>();
    DecoderRig rig(recording_output(log, true, 96000));
    rig.state->match_source_rate.store(true);
    const auto file = make_flac(rig.dir.path(), "a", sine_frames(4800, 440.0, 0.3), 96000);
    rig.send(DecoderRig::load(file, 5, 1));
    ASSERT_TRUE(rig.wait_state("idle", 5));
    ASSERT_TRUE(rig.wait_event(
        "player:error", Value::object({{"message", std::string(decoder::kSwitchFailedPrefix) + "device refused the rate"},
                                       {"kind", "track-failed"}})));
    EXPECT_EQ(log->count(), 2u);
    EXPECT_TRUE(rig.captured().empty());
    EXPECT_TRUE(rig.payloads("player:track-ended").empty());
}

}  // namespace
}  // namespace larkspin::test
