// The walk's choices and its one state: which albums and tracks it fetches,
// the cancel that only a running walk takes, and the server's catalogue records
// in both their object and array forms.
#include <gtest/gtest.h>

#include "app/remote_library/mirror/catalogue_records.hpp"
#include "app/remote_library/mirror/mirror_state.hpp"
#include "app/remote_library/mirror/walk_choice.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote_library::mirror {
namespace {

// Each stored entry holds a track count and whether the album was stamped. An album is skipped
// only if it is stored, stamped, and its count equals the listed one: 12 against 12 is skipped, 13
// against 12 is walked. A matching count without the stamp is not enough.
TEST(WalkChoice, AlbumsAreStaleUnlessStampedWithTheListedCount) {
    const StoredAlbums stored = {{"same", {12, true}}, {"grown", {12, true}}, {"unstamped", {12, false}}};
    struct Case {
        const char* id;
        std::int64_t listed;
        bool walk;
    };
    // The unknown album is listed with 0 tracks, so a lookup that took a missing entry for a count
    // of 0 would wrongly skip it.
    for (const auto& c : {Case{"same", 12, false}, Case{"grown", 13, true}, Case{"unstamped", 12, true},
                          Case{"new", 0, true}})
        EXPECT_EQ(album_is_stale(stored, c.id, c.listed), c.walk) << c.id;
    EXPECT_TRUE(album_is_stale({}, "same", 12));
}

// Being held spares a track only while its id is not also in the open set, so "open" is fetched
// again although it is already stored.
TEST(WalkChoice, TracksAreFetchedWhenMissingOrTheirClipStateIsOpen) {
    const IdSet held = {"held", "open"};
    const IdSet open = {"open"};
    EXPECT_FALSE(track_needs_fetch(held, open, "held"));
    EXPECT_TRUE(track_needs_fetch(held, open, "open"));
    EXPECT_TRUE(track_needs_fetch(held, open, "new"));
    auto picked = to_fetch({"held", "open", "new"}, held, open);
    // Sorted so that the check does not depend on the order in which the ids are returned.
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ(picked, (std::vector<std::string>{"new", "open"}));
}

// The walk state is shared by the whole process, and a hold owns it for its scope. A second hold
// is refused without waiting, and the caller must ask held() to find out.
TEST(MirrorStateTest, OnlyARunningWalkCanBeCancelledAndTheHoldAlwaysReturnsToIdle) {
    EXPECT_FALSE(request_cancel());
    {
        MirrorHold walk;
        ASSERT_TRUE(walk.held());
        MirrorHold second;
        EXPECT_FALSE(second.held());
        EXPECT_FALSE(cancel_requested());
        EXPECT_TRUE(request_cancel());
        EXPECT_TRUE(cancel_requested());
        // Asking again while the walk still runs is accepted too, not reported as a failure.
        EXPECT_TRUE(request_cancel());
    }
    // The request ends with the hold; if it stayed set, the next walk would start out cancelled.
    EXPECT_FALSE(cancel_requested());
    EXPECT_FALSE(request_cancel());
    MirrorHold again;
    EXPECT_TRUE(again.held());
}

TEST(CatalogueRecords, ObjectAndArrayFormsAndTheirRefusals) {
    // The array form fills fields by position, and those past its end take their defaults, here a
    // song count of 0. A null is accepted for the optional library id.
    auto album = wire::from_json<AlbumListItem>(R"(["a", null, "Title"])");
    ASSERT_TRUE(album) << album.error();
    EXPECT_EQ(album->title, "Title");
    EXPECT_FALSE(album->library_id);
    EXPECT_EQ(album->song_count, 0);
    EXPECT_FALSE(album->is_compilation);
    // Leaving out a defaulted field is allowed, but an explicit null for it is refused.
    EXPECT_FALSE(wire::from_json<AlbumListItem>(R"({"id":"a","title":"T","song_count":null})"));
    EXPECT_FALSE(wire::from_json<AlbumListItem>(R"({"id":"a","title":"T","year":"1999"})"));

    // Both forms may be mixed in one list, and a track that says nothing of availability counts as
    // available.
    auto track = wire::from_json<std::vector<TrackRecordDto>>(R"([["t"], {"id":"u","available":false}])");
    ASSERT_TRUE(track) << track.error();
    EXPECT_TRUE((*track)[0].available);
    EXPECT_FALSE((*track)[1].available);
    EXPECT_FALSE(wire::from_json<TrackRecordDto>(R"({"id":"t","available":null})"));

    auto detail = AlbumDetailDto::from_json("[]");
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->songs.empty());
    EXPECT_FALSE(AlbumDetailDto::from_json(R"({"songs":null})"));

    // The array event stops after its fourth value, so its payload defaults to null.
    auto page = EventPage::from_json(
        R"({"events":[[1,"track","t","upsert"],{"cursor":2,"entity_type":"x","entity_id":"y","action":"z",)"
        R"("payload":{"full_hash":"ab","n":[1]},"origin_device_id":null}],"has_more":false})");
    ASSERT_TRUE(page) << page.error();
    EXPECT_TRUE(page->events[0].payload.is_null());
    EXPECT_EQ(*page->events[1].payload["full_hash"].if_string(), "ab");
    EXPECT_FALSE(page->events[1].origin_device_id);
    // Three values leave out the action, which has no default; the next case fails because a
    // cursor must be a whole number.
    EXPECT_FALSE(EventPage::from_json(R"({"events":[[1,"track","t"]],"has_more":false})"));
    EXPECT_FALSE(EventPage::from_json(R"({"events":[{"cursor":1.5,"entity_type":"a","entity_id":"b",)"
                                            R"("action":"c"}],"has_more":false})"));

    auto artist = wire::from_json<ArtistDetailResponse>(R"({"id":"a","name":"N","artwork_hash":null})");
    ASSERT_TRUE(artist);
    EXPECT_TRUE(artist->albums.empty());
    EXPECT_FALSE(wire::from_json<ArtistDetailResponse>(R"({"id":"a","name":"N","albums":null})"));
    // Unlike a track record, an album summary cannot be built from an id alone.
    EXPECT_FALSE(wire::from_json<AlbumSummaryDto>(R"(["a"])"));
}

}  // namespace
}  // namespace larkspin::remote_library::mirror
