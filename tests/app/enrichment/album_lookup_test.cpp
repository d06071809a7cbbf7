// One album of the pass: the release id its first local file carries (files
// made by ffmpeg and tagged by mutagen, with more than one tag), and a query
// that the loopback MusicBrainz refuses, which counts as no match.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/enrichment/album_lookup.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/enrichment/engine_context.hpp"
#include "app/enrichment/pass_task.hpp"
#include "core/base/clock.hpp"
#include "support/audio_fixture.hpp"
#include "support/enrichment_app.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::enrichment::test {
namespace {

const std::string kGood = mbid(5);
const std::string kOther = mbid(6);

// mp3 files whose ID3v2 frame holds a cut or malformed id and whose APE tag
// (read after it) holds the good one, and flac files with one or two ids.
std::string tagged_script() {
    return R"PY(
import subprocess
from mutagen.id3 import ID3, TXXX
from mutagen.apev2 import APEv2
from mutagen.flac import FLAC

def ff(out):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.2',
                    '-ac', '1', '-map_metadata', '-1', '-fflags', '+bitexact', '-flags:a', '+bitexact', out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def mp3(out, id3_value, ape_value):
    ff(out)
    tags = ID3()
    tags.add(TXXX(encoding=3, desc='MusicBrainz Album Id', text=[id3_value]))
    tags.save(out)
    ape = APEv2()
    ape['MUSICBRAINZ_ALBUMID'] = ape_value
    ape.save(out)

def flac(out, *values):
    ff(out)
    f = FLAC(out)
    f['MUSICBRAINZ_ALBUMID'] = list(values)
    f.save()

good, other = ')PY" + kGood + "', '" + kOther + R"PY('
mp3('cut.mp3', good[:35], good.upper())
mp3('not_uuid.mp3', 'z' + good[1:], good)
flac('two.flac', good.upper(), other)
flac('bad_then_good.flac', good[:35], other)
ff('none.flac')
)PY";
}

std::filesystem::path tagged_files() {
    static const std::string script = tagged_script();
    static const auto made = larkspin::test::python_fixture("enrichment-tagged-ids", script);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

PendingAlbum album_of(const std::vector<std::string>& paths) {
    PendingAlbum album;
    album.id = 1;
    album.title = "Record";
    for (const auto& path : paths) album.tracks.push_back(PendingTrack{.title = "T", .file_path = path});
    return album;
}

TEST(TaggedReleaseId, EveryTagOfTheFirstLocalFileIsAskedInTheReadersOrder) {
    const auto dir = tagged_files();
    ASSERT_FALSE(dir.empty());
    const auto at = [&](const char* name) { return (dir / name).string(); };
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        // A 35-character ID3v2 value, then the APE tag's upper-case id.
        {{at("cut.mp3")}, kGood},
        // 36 characters that are not a UUID, then the APE tag's id.
        {{at("not_uuid.mp3")}, kGood},
        // Two ids in one tag: the reader's first, not both joined.
        {{at("two.flac")}, kGood},
        // The tag's id is cut short and no other tag has one.
        {{at("bad_then_good.flac")}, std::nullopt},
        {{at("none.flac")}, std::nullopt},
        // A share's file is never read; the first local one is.
        {{"lsnet://1/a.mp3", at("cut.mp3")}, kGood},
        {{"lsnet://1/a.mp3", "lsnet://1/b.mp3"}, std::nullopt},
        {{(dir / "missing.mp3").string()}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::tagged_release_id(album_of(c.paths)), c.id) << c.paths.back();
}

class RefusedLookupTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        setting("enrichment.enabled", "1");
    }
};

// Six albums in a row that MusicBrainz refuses with 414: each is a recorded
// no match, none a failure, so the five-failure stop never comes and the
// artist phase runs.
TEST_F(RefusedLookupTest, ARefusedQueryIsANoMatchWithTheStartTimeAndNoFailure) {
    put_six_albums_of_one_artist();
    peer.plan(R"({"/ws/2/release": [{"status": 414, "body": "{}"}], "/ws/2/artist": [{"body": "{\"artists\": []}"}]})");
    const std::int64_t before = clock::now_ms();
    engine::pass_task(*app);
    const std::int64_t after = clock::now_ms();

    EXPECT_EQ(requests_starting("GET /ws/2/release?"), 6u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_album WHERE status = 'no_match' AND release_mbid IS NULL"), "6\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_album WHERE matched_at BETWEEN " + std::to_string(before) +
                  " AND " + std::to_string(after)),
              "6\n");
    EXPECT_EQ(requests_starting("GET /ws/2/artist"), 1u);
}

// One album matched by a search, looked up directly: any failure other than a
// refusal is the lookup's error, and a cover fetch that fails leaves the
// applied decision standing.
class LookupAlbumTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        put("INSERT INTO album (id, title, canonical_title, album_artist, pinyin)"
            " VALUES (1, 'Blue Train', 'blue train', 'Alice', '')");
        int number = 0;
        for (const char* title : {"Moment", "Locomotion"}) {
            ++number;
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
                " track_number, duration_ms, added_at, is_available, pinyin)"
                " VALUES (?, 1, ?, 'h', 1, 1, ?, 1, ?, 1000, 1, 1, '')",
                number, "/nowhere/" + std::to_string(number) + ".flac", title, number);
            album.tracks.push_back(PendingTrack{.id = number, .title = title, .duration_ms = 1000,
                                                .track_number = number, .file_path = "/nowhere/x.flac"});
        }
        album.id = 1;
        album.title = "Blue Train";
        album.artist = "Alice";
    }

    tl::expected<engine::AlbumLookup, AppError> lookup() {
        const auto context = engine::EngineContext::for_pass(*app, profile_id);
        return engine::lookup_album(album, FillPolicy{}, context, engine::build_clients(*app), artwork_dir());
    }

    PendingAlbum album;
};

TEST_F(LookupAlbumTest, AnotherStatusIsTheLookupsErrorAndStoresNothing) {
    peer.plan(R"({"/ws/2/release": [{"status": 500, "body": "{}"}]})");
    const auto looked = lookup();
    ASSERT_FALSE(looked);
    EXPECT_TRUE(looked.error().to_string().starts_with("musicbrainz: ")) << looked.error().to_string();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM musicbrainz_album"), "0\n");
}

TEST_F(LookupAlbumTest, AFailedCoverFetchKeepsTheAppliedDecision) {
    const std::string release = mbid(7);
    const std::string search = R"({"releases":[{"id":")" + release +
                               R"(","title":"Blue Train","track-count":2,"artist-credit":[{"name":"Alice","artist":{"id":")" +
                               mbid(3) + R"(","name":"Alice"}}]}]})";
    peer.plan("{\"/ws/2/release\": [" + answer(search) + "], \"/ws/2/release/" + release + "\": [" +
              answer(release_json(release, "Blue Train", "Alice", mbid(3), {"Moment", "Locomotion"})) +
              "], \"/release/" + release + "/front-500\": [{\"status\": 500}]}");
    const auto looked = lookup();
    ASSERT_TRUE(looked) << looked.error().to_string();
    EXPECT_EQ(looked->status, DecisionStatus::Applied);
    EXPECT_FALSE(looked->cover_stored);
    // The album year and release date were empty and are filled.
    EXPECT_TRUE(looked->library_changed);
    EXPECT_EQ(requests_starting("GET /release/" + release + "/front-500"), 1u);
    EXPECT_EQ(sql("SELECT status, has_front_cover, filled_cover FROM musicbrainz_album"), "applied|1|0\n");
    EXPECT_EQ(sql("SELECT year, artwork_id IS NULL FROM album"), "1957|1\n");
}

}  // namespace
}  // namespace larkspin::enrichment::test
