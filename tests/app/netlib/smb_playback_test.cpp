// A FLAC file on a real smbd played through the network opener: the decoded
// PCM equals the local decode, a second play comes from the cached copy with the
// server gone, and a file above the (lowered) pre-load cap streams uncached.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/netlib/live_source.hpp"
#include "app/netlib/open_track.hpp"
#include "app/netlib/registry.hpp"
#include "app/preferences/offline.hpp"
#include "core/netlib/cache.hpp"
#include "core/netlib/smb_backend.hpp"
#include "core/playback/stereo_layout.hpp"
#include "core/playback/stream/network_opener.hpp"
#include "core/playback/stream/stream.hpp"
#include "support/audio_fixture.hpp"
#include "support/network_source_profile.hpp"
#include "support/smbd_peer.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Given both to the server for its account and to the client for its login, so the two sides
// cannot drift apart.
constexpr const char* kSmbPassword = "Secret-1";
// The file is made at this rate and decoded at it, so no resampling stands between the runs and
// their samples can be compared for exact equality.
constexpr std::uint32_t kSmbRate = 44100;

// Every sample of the stream at its own rate, stereo; none when decoding failed.
std::optional<std::vector<float>> decode_whole(const std::string& location) {
    auto stream = playback::PlaybackStream::open(location, {}, "test", 0, false);
    if (!stream) {
        // ADD_FAILURE with a return takes the place of ASSERT here, because ASSERT macros work
        // only in functions that return void.
        ADD_FAILURE() << stream.error().text;
        return std::nullopt;
    }
    std::vector<float> samples;
    std::vector<float> scratch;
    // The bound keeps a stream that never reports its end from hanging the test. Running out of
    // steps returns nothing and records no failure itself, so callers have to check the result.
    // The samples are not cleared between steps: they gather the whole stream.
    for (int step = 0; step < 100000; ++step) {
        auto ended = stream->decode_next(samples, scratch, kSmbRate, test::kStereo);
        if (!ended) {
            ADD_FAILURE() << ended.error().text;
            return std::nullopt;
        }
        if (*ended) return samples;
    }
    return std::nullopt;
}

// The source is installed by hand instead of through reload_sources, so no database row or sealed
// password is involved. Everything else is the real path: server, backend, registry and opener.
class SmbPlaybackTest : public test::NetworkSourceProfileTest {
protected:
    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        offline::set_offline(false);
        // The playback code reaches network tracks through this hook, so it has to be set before
        // the first decode of a network address.
        playback::decode::set_network_opener(&netlib::media::open_network_track);
        const fs::path music = tmp.path() / "music";
        fs::create_directories(music);
        ASSERT_TRUE(test::make_sine(music / "a.flac", kSmbRate, 2, 4.0));
        peer = std::make_unique<test::SmbdPeer>(tmp.path() / "smbd", std::vector<test::SmbdShare>{{"music", music, false}},
                                                kSmbPassword);
        ASSERT_TRUE(peer->running()) << peer->failure();
        // The endpoint is asked of the running server, which is why the backend can only be made
        // after the check above.
        auto backend = netlib::SmbBackend::create(peer->endpoint(), "music", peer->user(), std::string(kSmbPassword));
        ASSERT_TRUE(backend) << backend.error().display();
        netlib::LoadedSources loaded;
        loaded.profile_id = profile_id;
        loaded.database_path = (*state->profile_pool())->database_path();
        loaded.cache_dir = cache_dir();
        // The uuid has to equal the host part of uri below, since that is how the opener finds
        // this source.
        loaded.sources.emplace("aaaa-1", std::make_shared<netlib::LiveNetworkSource>(
                                             "aaaa-1", "NAS", std::shared_ptr<netlib::NetworkBackend>(std::move(*backend))));
        ASSERT_TRUE(netlib::sources::install(std::move(loaded)));
        // This is the same file that the server shares, so the local and the network decode start
        // from identical bytes.
        local = music / "a.flac";
    }
    void TearDown() override {
        // The server works out of folders below tmp, so it is ended before the base fixture cleans
        // up.
        peer.reset();
        NetworkSourceProfileTest::TearDown();
    }
    fs::path cache_dir() const { return tmp.path() / "network-audio"; }

    const std::string uri = "lsnet://aaaa-1/a.flac";
    fs::path local;
    std::unique_ptr<test::SmbdPeer> peer;
};

TEST_F(SmbPlaybackTest, ANetworkFlacDecodesAsTheLocalFileAndThenPlaysFromItsCopy) {
    const auto reference = decode_whole(local.string());
    // An empty reference would make the comparisons below pass with nothing decoded.
    ASSERT_TRUE(reference && !reference->empty());
    const auto from_share = decode_whole(uri);
    ASSERT_TRUE(from_share);
    EXPECT_EQ(*from_share, *reference);
    // The copy has to be in place before the server stops, or the second play would have nothing
    // to read.
    ASSERT_TRUE(netlib::cache::cached_file(cache_dir(), uri));

    // From here on the share cannot answer, so a correct decode can only come from the cached
    // copy.
    peer->stop();
    const auto from_copy = decode_whole(uri);
    ASSERT_TRUE(from_copy);
    EXPECT_EQ(*from_copy, *reference);
}

TEST_F(SmbPlaybackTest, AFileAboveTheLoweredCapStreamsUncached) {
    // The cap holds for the lifetime of this object, so it has to be in scope before the network
    // decode.
    const netlib::media::ScopedPreloadCap cap(1000);
    const auto reference = decode_whole(local.string());
    const auto streamed = decode_whole(uri);
    ASSERT_TRUE(reference && streamed);
    EXPECT_EQ(*streamed, *reference);
    // The samples are equal whichever way the file was read; only the missing copy shows that it
    // was streamed and not loaded ahead.
    EXPECT_FALSE(netlib::cache::cached_file(cache_dir(), uri));
}

}  // namespace
}  // namespace larkspin
