// Position, seek and the records that outlive the decoder's open track: the parked
// load after a paused rebuild and the seek deferred while nothing plays.
#include "app/audio/sources/library_load.hpp"
#include "core/audio/output/position.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/audio/sources/episode.hpp"

namespace larkspin::output {
namespace {

using audio::AudioCmd;
using audio::PlaybackState;
using audio::PlayerState;

// The player state is stored as a byte, so a case can also set a value outside the enum, such as
// 9.
constexpr std::uint8_t code(PlayerState s) { return static_cast<std::uint8_t>(s); }

// A library track recorded as the decoder's load: the decoder raises newest_intent
// to the load's intent and counts a start.
void load_track(PlaybackState& s, std::int64_t track_id, std::uint64_t intent, std::uint64_t start_ms = 0) {
    s.newest_intent = intent;
    s.load_serial.fetch_add(1);
    s.record_load(test::library_load({"/m/t.flac", track_id, 200000, start_ms, "album", std::nullopt, {}, intent}));
    s.clock_track_id = track_id;
}

// The clock at `ms` of a 1 kHz mono stream.
void clock_at(PlaybackState& s, std::uint64_t ms) {
    // At 1000 samples a second on one channel, one sample is one millisecond: 42000 samples read
    // as 42000 ms.
    s.sample_rate = 1000;
    s.channels = 1;
    s.output_samples = ms;
}

// What a player action does before issuing a load: capture, then raise the intent.
std::optional<DeferredSeekKey> claim(PlaybackState& s, std::uint64_t intent) {
    // The key must be captured first. Once intent 6 is announced over a record with intent 5,
    // rest_key gives nothing.
    auto key = rest_key(s);
    std::uint64_t seen = s.newest_intent.load();
    // The intent is only ever raised. A failed exchange reloads seen, and the loop ends as soon as
    // the stored value has reached the intent, whoever put it there.
    while (seen < intent && !s.newest_intent.compare_exchange_weak(seen, intent)) {
    }
    return key;
}

// Rest needs an ended or idle player, a clock that is not on a negative (synthetic) track id, and
// no intent above the recorded one. Against a record with intent 5, an announced 6 breaks the rest
// and 4 does not. With nothing recorded, only 0 counts as no intent.
TEST(RestKey, OnlyWhenNothingPlaysAndNoNewerIntent) {
    struct Case {
        std::string name;
        std::uint8_t player;
        std::int64_t clock_track;
        std::uint64_t newest;
        bool recorded;  // a load with intent 5 is on record
        bool at_rest;
    };
    const Case cases[] = {
        {"ended", code(PlayerState::Ended), 7, 5, true, true},
        {"idle", code(PlayerState::Idle), 7, 5, true, true},
        {"out-of-range state reads idle", 9, 7, 5, true, true},
        {"loading", code(PlayerState::Loading), 7, 5, true, false},
        {"playing", code(PlayerState::Playing), 7, 5, true, false},
        {"paused", code(PlayerState::Paused), 7, 5, true, false},
        {"clock on a synthetic track", code(PlayerState::Idle), -3, 5, true, false},
        {"clock on no track", code(PlayerState::Idle), 0, 5, true, true},
        {"newer intent announced", code(PlayerState::Ended), 7, 6, true, false},
        {"older intent than the record", code(PlayerState::Ended), 7, 4, true, true},
        {"nothing recorded, no intent yet", code(PlayerState::Idle), 0, 0, false, true},
        {"nothing recorded, an intent announced", code(PlayerState::Idle), 0, 1, false, false},
    };
    for (const auto& c : cases) {
        PlaybackState s;
        if (c.recorded) load_track(s, 7, 5);
        // These writes have to follow load_track, which sets the intent to 5 and the clock to
        // track 7 itself.
        s.newest_intent = c.newest;
        s.player_state = c.player;
        s.clock_track_id = c.clock_track;
        const auto key = rest_key(s);
        ASSERT_EQ(key.has_value(), c.at_rest) << c.name;
        if (key) {
            const std::optional<std::uint64_t> intent = c.recorded ? std::optional<std::uint64_t>(5) : std::nullopt;
            // The key holds the recorded and the announced intent separately: the "older intent"
            // case expects 5 and 4, together with the current load serial.
            EXPECT_EQ(*key, (DeferredSeekKey{intent, c.newest, s.load_serial.load()})) << c.name;
        }
    }
}

// A seek is kept in the records only when nothing is there to carry it out; otherwise the caller
// has to send it on.
TEST(Seek, RoutedByWhatThePlayerIsDoing) {
    struct Case {
        std::string name;
        std::uint8_t player;
        std::int64_t clock_track;
        SeekRoute route;
    };
    const Case cases[] = {
        {"ended on a library track", code(PlayerState::Ended), 7, SeekRoute::Deferred},
        {"idle", code(PlayerState::Idle), 7, SeekRoute::Deferred},
        {"playing", code(PlayerState::Playing), 7, SeekRoute::Send},
        {"paused", code(PlayerState::Paused), 7, SeekRoute::Send},
        {"loading", code(PlayerState::Loading), 7, SeekRoute::Send},
        {"idle on a synthetic track", code(PlayerState::Idle), -2, SeekRoute::Send},
    };
    for (const auto& c : cases) {
        PlaybackState s;
        ResumeRecords r;
        load_track(s, 7, 5);
        clock_at(s, 1500);
        s.player_state = c.player;
        s.clock_track_id = c.clock_track;
        EXPECT_EQ(r.seek(s, 90000), c.route) << c.name;
        // A deferred target shows at once as the position, although the clock still reads 1500. A
        // seek to be sent changes nothing here, so the clock goes on deciding.
        EXPECT_EQ(r.position_ms(s), c.route == SeekRoute::Deferred ? 90000U : 1500U) << c.name;
    }
}

TEST(DeferredSeek, ResumeOfTheEndedTrackStartsAtTheTarget) {
    PlaybackState s;
    ResumeRecords r;
    load_track(s, 7, 5);
    s.player_state = code(PlayerState::Ended);
    ASSERT_EQ(r.seek(s, 90000), SeekRoute::Deferred);
    ASSERT_EQ(r.seek(s, 95000), SeekRoute::Deferred) << "a later seek replaces the target";
    EXPECT_EQ(r.peek_deferred_seek(s), 95000U);
    EXPECT_EQ(r.peek_deferred_seek(s), 95000U) << "peeking leaves it in place";

    // The claim raises the intent to 6, after which a peek would no longer find the target. Taking
    // it still works, because the key describes the state before the claim.
    const auto key = claim(s, 6);
    EXPECT_EQ(r.take_deferred_seek(s, key), 95000U);
    EXPECT_EQ(r.take_deferred_seek(s, key), std::nullopt) << "taken once";
}

TEST(DeferredSeek, VoidOnceAnotherLoadIsAnnouncedOrStarts) {
    PlaybackState s;
    ResumeRecords r;
    load_track(s, 7, 5);
    clock_at(s, 180000);
    s.player_state = code(PlayerState::Ended);
    ASSERT_EQ(r.seek(s, 90000), SeekRoute::Deferred);

    // With the target void, the position falls back to the clock at 180000.
    s.newest_intent = 6;  // a play request for another track
    EXPECT_EQ(r.peek_deferred_seek(s), std::nullopt);
    EXPECT_EQ(r.position_ms(s), 180000U);
    s.newest_intent = 5;  // even with the intent put back, a started load voids it
    s.load_serial.fetch_add(1);
    EXPECT_EQ(r.peek_deferred_seek(s), std::nullopt);
    // The player is at rest again, so rest_key does give a key, but its serial is one higher than
    // when the seek was made.
    EXPECT_EQ(r.take_deferred_seek(s, rest_key(s)), std::nullopt);
}

TEST(DeferredSeek, TakeMatchesKeyAndStateAndAlwaysRemoves) {
    struct Case {
        std::string name;
        // A plain function pointer is enough because the lambdas capture nothing; all they change
        // comes in through the two references.
        void (*between)(PlaybackState&, std::optional<DeferredSeekKey>&);  // after the key is captured
        bool applies;
    };
    const Case cases[] = {
        {"unchanged", [](PlaybackState&, std::optional<DeferredSeekKey>&) {}, true},
        {"no key", [](PlaybackState&, std::optional<DeferredSeekKey>& k) { k.reset(); }, false},
        {"a load started", [](PlaybackState& s, std::optional<DeferredSeekKey>&) { s.load_serial.fetch_add(1); },
         false},
        {"another load recorded",
         [](PlaybackState& s, std::optional<DeferredSeekKey>&) {
             // The key was captured with 5 as the recorded intent, and the load now on record
             // carries 9.
             s.record_load(test::library_load({"/m/u.flac", 8, 1, 0, "album", std::nullopt, {}, 9}));
         },
         false},
        {"key from another announcement",
         [](PlaybackState&, std::optional<DeferredSeekKey>& k) { k->newest_intent += 1; }, false},
    };
    for (const auto& c : cases) {
        PlaybackState s;
        ResumeRecords r;
        load_track(s, 7, 5);
        s.player_state = code(PlayerState::Idle);
        ASSERT_EQ(r.seek(s, 30000), SeekRoute::Deferred) << c.name;
        auto key = claim(s, 6);
        c.between(s, key);
        EXPECT_EQ(r.take_deferred_seek(s, key), c.applies ? std::optional<std::uint64_t>(30000) : std::nullopt)
            << c.name;
        EXPECT_EQ(r.peek_deferred_seek(s), std::nullopt) << c.name << ": removed whatever the answer";
    }
}

TEST(DeferredSeek, ClearedOnRequest) {
    PlaybackState s;
    ResumeRecords r;
    load_track(s, 7, 5);
    // No player state is set: a new PlaybackState already counts as at rest.
    ASSERT_EQ(r.seek(s, 30000), SeekRoute::Deferred);
    r.clear_deferred_seek();
    EXPECT_EQ(r.take_deferred_seek(s, rest_key(s)), std::nullopt);
}

TEST(ParkedLoad, PausedRebuildParksAtTheListenersPositionAndSeeksMoveIt) {
    PlaybackState s;
    ResumeRecords r;
    load_track(s, 7, 5, 1000);
    clock_at(s, 42000);
    s.player_state = code(PlayerState::Paused);
    // The snapshot has to be taken while the old output's clock still stands, since the position
    // is worked out from output_samples, which are reset to 0 below. It gives 42000, not the 1000
    // the load started from.
    const ResumeSnapshot snap{s.current_intent(), s.clock_track_id.load(), s.position_ms()};

    const auto point = resume_paused(s, r, snap, 7);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->track_id, 7);
    EXPECT_EQ(point->position_ms, 42000U);
    s.player_state = code(PlayerState::Idle);  // announced by the caller
    s.output_samples = 0;                      // the rebuilt output starts from nothing

    // The clock reads 0 by now, so the 42000 can only come from the parked load.
    EXPECT_EQ(r.position_ms(s), 42000U);
    // An idle player would otherwise defer the seek; a parked load that still counts comes first
    // and takes the new position itself.
    EXPECT_EQ(r.seek(s, 10000), SeekRoute::Parked);
    EXPECT_EQ(r.position_ms(s), 10000U);
    const auto parked = r.parked_load(s);
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->position_ms, 10000U);
    EXPECT_TRUE(parked->seek_recorded);
    EXPECT_EQ(parked->load.track_id, 7);
    EXPECT_EQ(r.peek_deferred_seek(s), std::nullopt) << "the parked load took the seek";
}

TEST(ParkedLoad, StopsCountingOnceANewerIntentIsAnnounced) {
    PlaybackState s;
    ResumeRecords r;
    load_track(s, 7, 5);
    // The clock at 3000 and the snapshot at 42000 differ on purpose, so each position read below
    // shows which of them it came from.
    clock_at(s, 3000);
    s.player_state = code(PlayerState::Paused);
    (void)resume_paused(s, r, ResumeSnapshot{5, 7, 42000}, 7);
    s.player_state = code(PlayerState::Playing);

    // A newer intent hides the parked load without removing it, so putting 5 back brings it into
    // view again. Only clear_parked_load ends it for good in this test.
    s.newest_intent = 6;
    EXPECT_EQ(r.parked_load(s), std::nullopt);
    EXPECT_EQ(r.position_ms(s), 3000U);
    EXPECT_EQ(r.seek(s, 10000), SeekRoute::Send);
    s.newest_intent = 5;
    ASSERT_TRUE(r.parked_load(s)) << "superseded, not cleared";
    // Still 42000: the seek to 10000 came while the load was hidden and was routed to the decoder,
    // so it did not move it.
    EXPECT_EQ(r.parked_load(s)->position_ms, 42000U);
    r.clear_parked_load();
    EXPECT_EQ(r.parked_load(s), std::nullopt);
}

// The two results do not depend on each other. Parking needs a recorded load, whatever its track;
// a saved point needs a snapshot and a track id above 0. So "no snapshot" parks without saving,
// and "nothing recorded" saves without parking.
TEST(ResumePaused, SavesAPointOnlyForALibraryTrackWithASnapshot) {
    struct Case {
        std::string name;
        bool recorded;
        std::optional<ResumeSnapshot> snapshot;
        std::int64_t track_id;
        bool parked;
        bool saved;
    };
    const Case cases[] = {
        {"library track", true, ResumeSnapshot{5, 7, 42000}, 7, true, true},
        {"synthetic track", true, ResumeSnapshot{5, -4, 42000}, -4, true, false},
        {"no track", true, ResumeSnapshot{5, 0, 0}, 0, true, false},
        {"no snapshot", true, std::nullopt, 7, true, false},
        {"nothing recorded", false, ResumeSnapshot{std::nullopt, 7, 42000}, 7, false, true},
    };
    for (const auto& c : cases) {
        PlaybackState s;
        ResumeRecords r;
        if (c.recorded) load_track(s, 7, 5);
        const auto point = resume_paused(s, r, c.snapshot, c.track_id);
        EXPECT_EQ(r.parked_load(s).has_value(), c.parked) << c.name;
        ASSERT_EQ(point.has_value(), c.saved) << c.name;
        if (point) {
            EXPECT_EQ(point->track_id, c.track_id) << c.name;
            EXPECT_EQ(point->position_ms, 42000U) << c.name;
        }
    }
}

// The snapshot's position is used only if both its intent and its track match the record.
// Otherwise the start is the record's own 1000, which replays a stretch but never applies one
// track's position to another. A snapshot without an intent does not match either.
TEST(ResumeStart, SnapshotCountsOnlyForTheSameLoad) {
    audio::DecoderLoad record;
    record.intent = 5;
    record.track_id = 7;
    record.start_ms = 1000;
    struct Case {
        std::string name;
        std::optional<ResumeSnapshot> snapshot;
        std::uint64_t start;
    };
    const Case cases[] = {
        {"same load", ResumeSnapshot{5, 7, 42000}, 42000},
        {"no snapshot", std::nullopt, 1000},
        {"older intent", ResumeSnapshot{4, 7, 42000}, 1000},
        {"no intent in the snapshot", ResumeSnapshot{std::nullopt, 7, 42000}, 1000},
        {"clock on another track", ResumeSnapshot{5, 8, 42000}, 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(resume_start_ms(record, c.snapshot), c.start) << c.name;
}

TEST(ResumePlaying, ReissuesTheRecordedLoadStraightOnTheChannel) {
    PlaybackState s;
    ResumeRecords r;
    auto [tx, rx] = audio::command_channel();

    resume_playing(s, r, ResumeSnapshot{1, 7, 5000}, tx);
    EXPECT_FALSE(rx.try_recv()) << "nothing recorded, nothing sent";

    load_track(s, 7, 5, 1000);
    // Parked at 1000 while the snapshot below says 64000, so the command text shows that the
    // snapshot decides the start.
    r.park(ParkedLoad{*s.current_load(), 1000, false});
    resume_playing(s, r, ResumeSnapshot{5, 7, 64000}, tx);
    const auto cmd = rx.try_recv();
    ASSERT_TRUE(cmd);
    EXPECT_EQ(audio::command_text(*cmd), "LoadAndPlay { track_id: 7, start_ms: 64000, intent: 5 }");
    EXPECT_EQ(r.parked_load(s), std::nullopt) << "playing on clears the parked load";

    audio::EpisodeLoad episode;
    episode.track_id = -9;
    episode.start_ms = 100;
    episode.speed = 1.5F;
    s.record_load(audio::episode_load(std::move(episode), {}, 6));
    // Without a channel the command is returned instead of sent. The snapshot matches on intent 6
    // and track -9, so a synthetic track also resumes at 30000 rather than at its recorded 100.
    const auto again = resume_playing(s, r, ResumeSnapshot{6, -9, 30000});
    ASSERT_TRUE(again);
    const auto* load = again->as<AudioCmd::Load>();
    // The pointer is null if the command is of another kind, so it is checked before the fields
    // are read.
    ASSERT_TRUE(load);
    EXPECT_EQ(load->intent, 6U);
    EXPECT_EQ(load->info.start_ms, 30000U);
    EXPECT_EQ(load->info.own_speed, 1.5F);

    { auto drop = std::move(rx); }
    // The receiver was moved into a local that ended with its block, so the channel has no reader
    // left when this load is sent.
    resume_playing(s, r, std::nullopt, tx);  // a closed channel is not an error here
}

}  // namespace
}  // namespace larkspin::output
