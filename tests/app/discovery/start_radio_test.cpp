// The artist radio through "start_radio" on a real profile: the order checked
// against a reference computation in python3 of the same rules over the same
// database file, the tempo band (used at 12 candidates, not at 11), the seed's
// own artist capped at seven tracks, and the missing-seed message.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "discovery_fixture.hpp"
#include "support/dirs.hpp"
#include "support/json_value.hpp"
#include "support/metadata_peer.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "core/metadata/deezer_client.hpp"
#include "support/tool_output.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::test {
namespace {

class StartRadioTest : public DiscoveryFixture {
protected:
    std::int64_t track_of(std::int64_t artist_id, std::optional<double> bpm, int plays, bool available = true) {
        const auto id = track_by(artist_id, available);
        if (bpm) run("INSERT INTO track_analysis (track_id, bpm, analyzed_at) VALUES (?, ?, 1)", id, *bpm);
        for (int p = 0; p < plays; ++p)
            run("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, ?, 1000)", id, std::int64_t{p + 1});
        return id;
    }
    // A fresh cached list, so the warm-up asks no service.
    void similar_to(const std::string& key, const std::string& payload) {
        exec("INSERT INTO lastfm_similar VALUES ('" + key + "', '" + payload + "', 'lastfm', 1, 9000000000000)");
    }
    // Deezer's address becomes the stand-in's.
    void use_services(MetadataPeer& services) {
        ASSERT_FALSE(services.base().empty());
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), preferences::setting::deezer_api_base.key,
                                                    services.base(), preferences::SettingType::String));
    }
    // A seed artist whose cached list expired long ago, Deezer's stand-in naming
    // "Near Band" as similar; the seed's track and the radio that refreshing the
    // list gives.
    struct ExpiredSeed {
        std::int64_t seed = 0;
        std::string refreshed_radio;
    };
    ExpiredSeed expired_seed_near_a_band(MetadataPeer& services) {
        services.plan(R"({"/artist/42/related": [{"json": {"data": [{"id": 1, "name": "Near Band"}]}}]})");
        const auto seed_artist = artist("Seed Artist");
        run("UPDATE artist SET deezer_id = 42 WHERE id = ?", seed_artist);
        const auto near = artist("Near Band");
        const auto seed = track_of(seed_artist, std::nullopt, 0);
        const auto near_track = track_of(near, std::nullopt, 0);
        exec(R"(INSERT INTO lastfm_similar VALUES ('seed artist', '[]', 'deezer', 1, 2))");
        return {seed, "[" + std::to_string(seed) + "," + std::to_string(near_track) + "]"};
    }
    Answer radio(std::int64_t seed) { return h.call("start_radio", R"({"seedTrackId":)" + std::to_string(seed) + "}"); }
    std::string reference(std::int64_t seed, const std::vector<std::int64_t>& artists) {
        std::string list;
        for (const auto a : artists) list += (list.empty() ? "" : ",") + std::to_string(a);
        const std::string out =
            tool_output({"python3", (source_dir() / "tests/app/discovery/radio_reference.py").string(),
                         state->paths().profile_db_path(profile_id).string(), std::to_string(seed), list});
        return "[" + out.substr(0, out.find('\n')) + "]";
    }
};

TEST_F(StartRadioTest, OrderMatchesTheReferenceAndTheTempoBandNeedsTwelveTracks) {
    const auto seed_artist = artist("Seed Artist");
    const auto near = artist("Near Band");
    const auto far = artist("Far Band");
    artist("Stranger");
    similar_to("seed artist", R"([{"name":"NEAR band"},{"name":"Nobody"},{"name":"Far Band"}])");
    const auto seed = track_of(seed_artist, 120.0, 2);
    for (int i = 0; i < 9; ++i) track_of(seed_artist, i < 3 ? std::optional<double>(102.0 + i) : std::nullopt, i % 3);
    for (int i = 0; i < 10; ++i) track_of(near, i < 4 ? 138.0 - i : 60.0, i);
    for (int i = 0; i < 10; ++i) track_of(far, i < 4 ? 110.0 + i : 139.0, 10 - i);
    track_of(far, 120.0, 50, false);  // not available: never chosen
    // In the band of 120 +/- 18: the seed, 3 more of its artist and 4 + 4 others: 12.
    const std::vector<std::int64_t> artists = {seed_artist, near, far};

    const auto banded = radio(seed);
    ASSERT_TRUE(banded.ok) << banded.json;
    EXPECT_EQ(banded.json, reference(seed, artists));
    EXPECT_EQ(parse_json(banded.json).size(), 12U);  // only the band
    EXPECT_EQ(radio(seed).json, banded.json);         // the same every time

    // Eleven in the band: the band is not used and every candidate may come.
    run("UPDATE track_analysis SET bpm = 150 WHERE bpm = 138");
    const auto wide = radio(seed);
    ASSERT_TRUE(wide.ok) << wide.json;
    EXPECT_EQ(wide.json, reference(seed, artists));
    const wire::Value ids = parse_json(wide.json);
    EXPECT_EQ(ids.size(), 27U);  // the seed, 6 more of its artist, all 20 others
    std::set<std::int64_t> own;
    for (const auto& id : ids.elements())
        if (count("SELECT COUNT(*) FROM track WHERE id = ? AND primary_artist = ?", as<std::int64_t>(id), seed_artist) == 1)
            own.insert(as<std::int64_t>(id));
    EXPECT_EQ(own.size(), 7U);
}

TEST_F(StartRadioTest, AMissingOrUnavailableSeedIsNotFound) {
    const auto gone = track_of(artist("A"), std::nullopt, 0, false);
    EXPECT_TRUE(Fails(radio(gone), "\"seed track " + std::to_string(gone) + " not found\""));
    EXPECT_TRUE(Fails(radio(7777), R"("seed track 7777 not found")"));
}

TEST_F(StartRadioTest, FewCandidatesAreFilledFromTheMostPlayedArtists) {
    const auto lone = artist("Lone");
    const auto popular = artist("Popular");
    similar_to("lone", "[]");
    const auto seed = track_of(lone, std::nullopt, 0);
    for (int i = 0; i < 5; ++i) track_of(popular, std::nullopt, 3);
    const auto answer = radio(seed);
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, reference(seed, {lone, popular}));
    EXPECT_EQ(parse_json(answer.json).size(), 6U);
}

TEST_F(StartRadioTest, AnExpiredListIsRefreshedOnceAndAFreshOneAsksNothing) {
    fs::create_directories(tmp.path() / "services");
    MetadataPeer services(tmp.path() / "services");
    use_services(services);
    const auto [seed, refreshed] = expired_seed_near_a_band(services);

    EXPECT_TRUE(Succeeds(radio(seed), refreshed));
    EXPECT_EQ(services.request_lines(), (std::vector<std::string>{"GET /artist/42/related"}));
    EXPECT_TRUE(Succeeds(radio(seed), refreshed));
    EXPECT_EQ(services.request_count(), 1U);  // the refreshed row is fresh now
}

// Offline mode keeps the similar-artist commands to their cache, but the radio's
// warm-up still refreshes an expired list before the radio reads it.
TEST_F(StartRadioTest, TheWarmUpRefreshesAnExpiredListAlsoOffline) {
    fs::create_directories(tmp.path() / "services");
    MetadataPeer services(tmp.path() / "services");
    use_services(services);
    const auto [seed, refreshed] = expired_seed_near_a_band(services);

    offline::set_offline(true);
    const auto answer = radio(seed);
    offline::set_offline(false);
    EXPECT_TRUE(Succeeds(answer, refreshed));
    EXPECT_EQ(services.request_lines(), (std::vector<std::string>{"GET /artist/42/related"}));
}

TEST_F(StartRadioTest, AWarmUpThatCannotReadItsArtistStopsWithoutARequest) {
    fs::create_directories(tmp.path() / "services");
    MetadataPeer services(tmp.path() / "services");
    use_services(services);
    const auto seed_artist = artist("Seed Artist");
    run("UPDATE artist SET deezer_id = 'forty-two' WHERE id = ?", seed_artist);
    const auto seed = track_of(seed_artist, std::nullopt, 0);
    exec(R"(INSERT INTO lastfm_similar VALUES ('seed artist', '[]', 'deezer', 1, 2))");  // long expired

    EXPECT_TRUE(Succeeds(radio(seed), "[" + std::to_string(seed) + "]"));
    EXPECT_EQ(services.request_count(), 0U);
}

}  // namespace
}  // namespace larkspin::test
