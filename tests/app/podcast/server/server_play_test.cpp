// Playing episodes the companion server stores: the queue of a server channel,
// the load sent to the engine, the ticket order of overlapping requests, and the
// server-held steps of that queue. The engine's command channel is read by the test.
#include <gtest/gtest.h>

#include <future>

#include "app/podcast/queue_moves.hpp"
#include "app/podcast/server/server_client.hpp"
#include "app/podcast/server/server_play.hpp"
#include "app/podcast/server/stream_support.hpp"
#include "app/preferences/offline.hpp"
#include "core/audio/engine/channel.hpp"
#include "support/byte_files.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/companion_profile.hpp"
#include "support/job_threads.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

namespace server = podcast::server;

// Builds the JSON by joining text, with nothing escaped. `extra` lands just before the closing
// brace, so it must start with a comma. It may repeat a key: a second "title" stands after the
// first and is the one the tests see take effect.
std::string episode_json(const std::string& id, const std::string& status, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "channel_id": "ch", "channel_title": "Morning Show", "title": "Episode )" + id +
           R"(", "status": ")" + status + "\"" + extra + "}";
}

// Plays server episodes against a planned HTTP peer. A test plans the answers, calls the server
// functions or the hooks in `services`, then looks at three places: the queue, the commands sent
// to the engine and the requests the peer received.
class ServerPlayTest : public CompanionProfileTest {
protected:
    // Podcasts are switched on and the sign-in made before any test body runs, since playing
    // refuses without either.
    void SetUp() override {
        CompanionProfileTest::SetUp();
        podcasts_enabled(true);
        sign_in_here();
        auto [tx, rx] = audio::command_channel();
        decoder = std::make_unique<audio::CommandReceiver>(std::move(rx));
        services.engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                               audio::EngineHooks{});
        services.state = state;
        services.queue = std::make_shared<podcast::PodcastSession>();
        services.track_ids = std::make_shared<external_playback::SyntheticTrackIds>();
        // Counting instead of clearing lets a test see that the hook ran exactly once.
        services.clear_other_queues = [this] { ++other_queues_cleared; };
        // The hooks get a copy of `playback`, so its access must be set before the copy is made; a
        // later change to the member would not reach them.
        playback.access = access;
        server::fill_server_hooks(services, std::make_shared<server::ServerPlayback>(playback));
    }

    // The channel "ch" with five episodes, three of them stored.
    void plan_channel(const std::string& more = "") {
        // `more` is placed after the channel's route inside the same JSON object, so it must begin
        // with a comma and add whole routes.
        peer->plan(R"({"GET /api/v2/podcasts/ch": [{"json": {"id": "ch", "title": "Morning Show", "episode_count": 5,
            "episodes": [)" + episode_json("1", "completed") + "," + episode_json("2", "queued") + "," +
                   episode_json("3", "completed", R"(, "position_ms": 598000, "duration_ms": 600000, "content_type": "audio/mpeg")") + "," +
                   episode_json("4", "failed") + "," + episode_json("5", "completed", R"(, "title": "  ")") +
                   "]}}]" + more + "}");
    }

    // Empties the channel. Tests also call it bare after a first play, so that the load from the
    // preparation is not counted later.
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    // Gives an empty list when no queue is installed.
    std::vector<std::string> queued_titles() {
        std::vector<std::string> out;
        if (const auto snap = services.queue->snapshot())
            for (const auto& item : snap->items) out.push_back(item.title);
        return out;
    }

    std::unique_ptr<audio::CommandReceiver> decoder;
    podcast::PlaybackServices services;
    server::ServerPlayback playback;
    int other_queues_cleared = 0;
};

TEST_F(ServerPlayTest, PlaysAStoredEpisodeWithTheChannelsStoredEpisodesAsTheQueue) {
    plan_channel();
    ASSERT_TRUE(server::play_channel_episode(services, playback, "ch", "3"));
    // Episodes 2 (queued) and 4 (failed) are left out. Episode 5 has a blank title, so its entry
    // shows the channel's title instead.
    EXPECT_EQ(queued_titles(), (std::vector<std::string>{"Episode 1", "Episode 3", "Morning Show"}));
    // The index counts within the filtered queue: episode 3 is third in the channel's list but
    // second here.
    EXPECT_EQ(services.queue->snapshot()->index, 1U);
    EXPECT_EQ(other_queues_cleared, 1);
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    const auto* load = audio::episode_of(cmds[0]);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->episode().title, "Episode 3");
    // 600,000 - 598,000 leaves exactly 2,000 ms, so the limit itself counts as finished and the
    // episode starts over.
    EXPECT_EQ(load->episode().start_ms, 0U);  // within the last two seconds
    EXPECT_EQ(load->episode().duration_ms, 600'000U);
    // Server episodes have no library id; the fresh id source hands out negative ones, beginning
    // at -1.
    EXPECT_EQ(load->episode().track_id, -1);
    EXPECT_FLOAT_EQ(load->episode().speed, 1.0F);
    // The record's type travels with the source: the stream's hint when the
    // server's answer names none.
    const auto* source = load->episode().source.server_stream();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->content_type, std::optional<std::string>("audio/mpeg"));
    ASSERT_NE(load->episode().home.server(), nullptr);
    // The reference carries the server's address, the account and the profile beside the two ids,
    // so a later step can tell whether the same sign-in still holds.
    EXPECT_EQ(*load->episode().home.server(),
              (queue::ServerEpisodeRef{{peer->base(), "acct-1", profile_id}, "3", "ch"}));
}

TEST_F(ServerPlayTest, AStoredEpisodeCarriesItsServerCoverAndPlaysWithoutOneItCannotFetch) {
    peer->plan(R"({"GET /api/v2/podcasts/ch": [{"json": {"id": "ch", "title": "Morning Show", "episode_count": 2,
        "episodes": [)" + episode_json("1", "completed", R"(, "artwork_hash": "abc1")") + "," +
               episode_json("2", "completed", R"(, "artwork_hash": "dead")") + R"(]}}],
        "GET /api/v2/artwork/abc1": [{"hex": "89504e470d0a1a0a", "headers": [["Content-Type", "image/png"]]}]})");
    // Plays one episode and returns the cover path of its load. It drains the channel itself, so
    // it can be called repeatedly. The checks are EXPECT and followed by guards, because ASSERT
    // cannot be used in a function that returns a value.
    const auto cover_of = [this](const char* episode) -> std::optional<std::string> {
        EXPECT_TRUE(server::play_channel_episode(services, playback, "ch", episode));
        auto cmds = sent();
        EXPECT_EQ(cmds.size(), 1U);
        if (cmds.empty()) return std::nullopt;
        const auto* load = audio::episode_of(cmds[0]);
        EXPECT_NE(load, nullptr);
        return load ? load->episode().artwork_path : std::nullopt;
    };
    const auto cover = cover_of("1");
    ASSERT_TRUE(cover);
    // The picture is stored in the folder of the profile that plays it, so profiles do not share
    // covers.
    EXPECT_EQ(std::filesystem::path(*cover).parent_path(), state->paths().remote_artwork_dir(profile_id));
    EXPECT_EQ(read_file(*cover), (std::vector<std::uint8_t>{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a}));
    // The server has no picture "dead" (404): the episode still plays, bare.
    EXPECT_EQ(cover_of("2"), std::nullopt);
}

TEST_F(ServerPlayTest, AnArtworkPathIsTextEvenInAFolderWhoseNameIsNotUtf8) {
    peer->plan(R"({"GET /api/v2/artwork/abc1": [{"hex": "89504e470d0a1a0a", "headers": [["Content-Type", "image/png"]]}]})");
    // Two checks are needed: the outer result may be an error, and a good result may still hold no
    // client.
    auto loaded = server::server_client(access);
    ASSERT_TRUE(loaded && *loaded);
    // The byte 0xFF occurs in no UTF-8 text, so this folder name cannot be turned into a string
    // unchanged.
    const auto folder = tmp.path() / "covers\xff";
    const auto path = server::artwork_path((*loaded)->client, folder, std::string("abc1"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->find('\xff'), std::string::npos);
    // The bad byte becomes the three bytes EF BF BD, the replacement character. The path returned
    // is therefore valid text, though not byte for byte the folder's name.
    EXPECT_NE(path->find("covers\xEF\xBF\xBD"), std::string::npos) << *path;
    // An episode without an artwork hash has no path to give.
    EXPECT_EQ(server::artwork_path((*loaded)->client, folder, std::nullopt), std::nullopt);
}

TEST_F(ServerPlayTest, RefusesEpisodesTheServerDoesNotStoreOrList) {
    plan_channel();
    struct Case {
        const char* channel;
        const char* episode;
        const char* error;
    };
    // The rows cover a listed episode not yet stored, an id missing from the list, a channel whose
    // answer has no episode list, and a channel with no planned answer. The last three read the
    // same to the listener: the episode is gone.
    const Case cases[] = {{"ch", "2", "podcast: not_stored"}, {"ch", "9", "podcast: episode_gone"},
                          {"empty", "1", "podcast: episode_gone"}, {"missing", "1", "podcast: episode_gone"}};
    peer->plan(R"({"GET /api/v2/podcasts/ch": [{"json": {"id": "ch", "title": "T", "episode_count": 1, "episodes": [)" +
               episode_json("2", "queued") + R"(]}}],
                  "GET /api/v2/podcasts/empty": [{"json": {"id": "empty", "title": "T", "episode_count": 0}}]})");
    for (const auto& c : cases) {
        auto played = server::play_channel_episode(services, playback, c.channel, c.episode);
        ASSERT_FALSE(played) << c.episode;
        EXPECT_EQ(played.error().to_string(), c.error) << c.channel << "/" << c.episode;
    }
    // Checked after the whole loop: a refusal must come before the queue or the engine is touched.
    EXPECT_FALSE(services.queue->is_active());
    EXPECT_TRUE(sent().empty());
}

TEST_F(ServerPlayTest, OfflineOrSignedOutAsksNothing) {
    // The offline switch is global to the process. It is put back before the assertions, because a
    // failing ASSERT leaves the test at once and would keep later tests offline.
    offline::set_offline(true);
    auto played = server::play_channel_episode(services, playback, "ch", "1");
    offline::set_offline(false);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error().to_string(), "podcast: offline");
    // Back online, the sign-in is the next thing to be missing, and it has its own error.
    sign_out(*state);
    played = server::play_channel_episode(services, playback, "ch", "1");
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error().to_string(), "podcast: server_signed_out");
    // Both refusals are decided locally, before any request goes out.
    EXPECT_EQ(peer->request_count(), 0U);
}

TEST_F(ServerPlayTest, OfTwoOverlappingRequestsOnlyTheLaterActs) {
    // The first request waits for the server while a newer action starts.
    plan_channel();
    // The 600 ms delay holds the first reply back long enough for the newer action to start and
    // commit.
    peer->plan(R"({"GET /api/v2/podcasts/ch": [{"delay_ms": 600, "json": {"id": "ch", "title": "T", "episode_count": 1,
                   "episodes": [)" + episode_json("1", "completed") + R"(]}}, {"json": {"id": "ch", "title": "T",
                   "episode_count": 1, "episodes": [)" + episode_json("1", "completed") + "]}}]}");
    auto first = std::async(std::launch::async, [&] { return server::play_channel_episode(services, playback, "ch", "1"); });
    // Once the peer has the request, the first call is under way with its ticket drawn. Taking the
    // newer ticket earlier could make it the older of the two.
    ASSERT_TRUE(wait_until([&] { return peer->request_count() == 1; }));
    // A ticket orders the actions and committing it makes it the one that counts; drawing alone
    // does not yet overtake.
    const std::uint64_t newer = services.engine->state().new_intent();
    ASSERT_TRUE(services.engine->state().commit_intent(newer));
    // Being overtaken is no error: the call succeeds and simply leaves the queue and the engine
    // alone.
    ASSERT_TRUE(first.get());
    EXPECT_FALSE(services.queue->is_active());
    EXPECT_TRUE(sent().empty());
}

TEST_F(ServerPlayTest, StepsResolveTheNextEntryAndSpeedsFollowTheChannel) {
    // Episode 5 has two answers, used in turn: stored with a position of 120,000 ms for the step,
    // then merely queued for the jump.
    plan_channel(R"(, "GET /api/v2/podcast-episodes/5": [{"json": )" + episode_json("5", "completed", R"(, "position_ms": 120000)") +
                 R"(}, {"json": )" + episode_json("5", "queued") + "}]");
    ASSERT_TRUE(server::play_channel_episode(services, playback, "ch", "3"));
    sent();
    const auto* ref = services.queue->current()->home.server();
    // The new speed goes to the engine at once. That command is not drained here, which is why it
    // is the first of the two read below.
    ASSERT_TRUE(server::set_server_channel_speed(services, playback, *ref, 1.5F));
    const std::uint64_t ticket = services.engine->state().new_intent();
    // The queue is 1, 3, 5 and stands on 3, so the next entry is episode 5, whose position is
    // asked from the server rather than taken from the queue.
    auto stepped = services.server.step_queue(ticket, podcast::PodcastStep::Next);
    ASSERT_TRUE(stepped) << stepped.error().to_string();
    EXPECT_TRUE(*stepped);
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 2U);
    EXPECT_FLOAT_EQ(cmds[0].as<audio::AudioCmd::SetEpisodeSpeed>()->speed, 1.5F);
    const auto* load = audio::episode_of(cmds[1]);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->episode().start_ms, 120'000U);
    // Episode 5 was not the one playing when the speed was set; it gets 1.5 because the speed
    // belongs to the channel.
    EXPECT_FLOAT_EQ(load->episode().speed, 1.5F);
    // The load carries the caller's own ticket, not a new one, so the engine can order it against
    // other actions.
    EXPECT_EQ(cmds[1].as<audio::AudioCmd::Load>()->intent, ticket);
    EXPECT_EQ(peer->request_lines().back(), "GET /api/v2/podcast-episodes/5");

    // The server no longer stores the entry it jumps back to: the error, nothing moves.
    auto jumped = services.server.jump_queue(2);
    // Queue entry 2 is episode 5 again, and this time the second planned answer, status queued, is
    // the one received.
    ASSERT_FALSE(jumped);
    EXPECT_EQ(jumped.error().to_string(), "podcast: not_stored");
}

// A jump resolves its entry without the action lock; a queue installed during
// that wait whose entry there differs in any field (here its label) is not moved.
TEST_F(ServerPlayTest, AJumpMovesNothingWhenItsEntryChangedDuringResolution) {
    plan_channel(R"(, "GET /api/v2/podcast-episodes/5": [{"delay_ms": 600, "json": )" + episode_json("5", "completed") +
                 "}]");
    ASSERT_TRUE(server::play_channel_episode(services, playback, "ch", "1"));
    sent();
    // Counted after the first play, so one more request can only be the jump's own.
    const auto requests = peer->request_count();
    auto jumped = std::async(std::launch::async, [&] { return services.server.jump_queue(2); });
    ASSERT_TRUE(wait_until([&] { return peer->request_count() == requests + 1; }));
    auto snap = services.queue->snapshot();
    ASSERT_TRUE(snap);
    auto items = snap->items;
    ASSERT_EQ(items.size(), 3U);
    // The episode behind the entry stays the same; the title alone differs, which shows that whole
    // items are compared and not just ids.
    items[2].title = "Renamed";
    services.queue->install(items, 0);
    // The jump still reports success. It found its target changed and gave way, which is not a
    // failure to show.
    ASSERT_TRUE(jumped.get());
    EXPECT_EQ(services.queue->current()->title, "Episode 1");
    EXPECT_TRUE(sent().empty());
}

TEST_F(ServerPlayTest, AJumpCommitsOnlyAnUnchangedEntryUnderAnUnovertakenTicket) {
    plan_channel();
    ASSERT_TRUE(server::play_channel_episode(services, playback, "ch", "1"));
    sent();
    auto& queue = *services.queue;
    auto& engine = *services.engine;
    // The queue has three entries, so index 99 is pulled back to 2. An empty session has no entry
    // to clamp to and gives nothing.
    const auto taken = podcast::queue_server_entry_at(queue, 99);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->title, "Morning Show") << "clamped to the last entry";
    EXPECT_FALSE(podcast::queue_server_entry_at(podcast::PodcastSession{}, 0));

    auto changed = *taken;
    changed.title = "Renamed";
    // The ticket is fresh here, so the changed title is the one reason for the refusal.
    EXPECT_FALSE(podcast::commit_server_jump(queue, 2, changed, engine, engine.state().new_intent()));
    // Drawn first and then passed by the ticket committed on the next line, which makes it too old
    // although the entry still matches.
    const std::uint64_t older = engine.state().new_intent();
    ASSERT_TRUE(engine.state().commit_intent(engine.state().new_intent()));
    EXPECT_FALSE(podcast::commit_server_jump(queue, 2, *taken, engine, older)) << "overtaken";
    // Neither refused commit moved the queue; it still stands on the first entry.
    EXPECT_EQ(queue.current_index(), 0U);
    EXPECT_TRUE(podcast::commit_server_jump(queue, 2, *taken, engine, engine.state().new_intent()));
    EXPECT_EQ(queue.current_index(), 2U);
}

TEST_F(ServerPlayTest, AFailedServerStartIsDroppedOnlyWhenANewerActionStarted) {
    plan_channel();
    ASSERT_TRUE(server::play_channel_episode(services, playback, "ch", "1"));
    sent();
    // This local name hides the fixture's profile state; from here on it means the engine's
    // playback state.
    auto& state = services.engine->state();
    const std::uint64_t older = state.new_intent();
    ASSERT_TRUE(state.commit_intent(state.new_intent()));
    // The result is a plain false, not an error: the listener has moved on, so the old failure is
    // not reported and the newer action's queue stays.
    EXPECT_EQ(server::settle_failed_start(services, older, AppError::other("podcast: not_stored")), false);
    EXPECT_TRUE(services.queue->is_active());
    EXPECT_TRUE(sent().empty());

    const std::uint64_t ticket = state.new_intent();
    // With this ticket as the last one committed, no newer action exists and the failure belongs
    // to what the listener is waiting for.
    ASSERT_TRUE(state.commit_intent(ticket));
    auto settled = server::settle_failed_start(services, ticket, AppError::other("podcast: not_stored"));
    ASSERT_FALSE(settled);
    EXPECT_EQ(settled.error().to_string(), "podcast: not_stored");
    // The queue goes and the engine is told to stop, so nothing is left that looks as if it were
    // about to play.
    EXPECT_FALSE(services.queue->is_active());
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds[0].as<audio::AudioCmd::Stop>(), nullptr);
}

// Play with nothing loaded resumes the podcast queue's server episode while the
// sign-in that queued it holds; once it no longer does, the queue is cleared and
// the resume is left to the library (not handled) instead of failing.
TEST_F(ServerPlayTest, AResumePlaysTheQueuedEpisodeOnlyWhileItsSignInHolds) {
    plan_channel(R"(, "GET /api/v2/podcast-episodes/3": [{"json": )" + episode_json("3", "completed") + "}]");
    ASSERT_TRUE(server::play_channel_episode(services, playback, "ch", "3"));
    sent();

    // The resume works on a ticket drawn by its caller, and the load must come out under that same
    // ticket.
    std::uint64_t ticket = services.engine->state().new_intent();
    auto resumed = podcast::playback::resume_queue_episode(services, ticket);
    ASSERT_TRUE(resumed) << resumed.error().to_string();
    // True means the podcast queue handled the resume; false would pass it on to the library.
    EXPECT_TRUE(*resumed);
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    const auto* load = audio::episode_of(cmds[0]);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->episode().title, "Episode 3");
    EXPECT_EQ(cmds[0].as<audio::AudioCmd::Load>()->intent, ticket);

    // Podcasts turned off: the gate's error, and the queue stays.
    podcasts_enabled(false);
    resumed = podcast::playback::resume_queue_episode(services, services.engine->state().new_intent());
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error().to_string(), "podcast: disabled");
    EXPECT_TRUE(services.queue->is_active());
    // Switched on again so that the sign-out below is the one thing that has changed.
    podcasts_enabled(true);

    // Kept to show that the ended sign-in is noticed without asking the server.
    const std::size_t asked = peer->request_count();
    sign_out(*state);
    resumed = podcast::playback::resume_queue_episode(services, services.engine->state().new_intent());
    ASSERT_TRUE(resumed) << resumed.error().to_string();
    // False with no error: the stale queue is dropped and the caller may try something else.
    EXPECT_FALSE(*resumed);
    EXPECT_FALSE(services.queue->is_active());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(peer->request_count(), asked);
}

// A podcast queue whose index has run past its last item still owns the resume:
// the intent is claimed, nothing starts and the library queue is not tried.
TEST_F(ServerPlayTest, AResumeOfAQueuePastItsEndClaimsAndStartsNothing) {
    plan_channel();
    ASSERT_TRUE(server::play_channel_episode(services, playback, "ch", "3"));
    sent();
    // The same three items are installed again with index 7, which points past the last one at 2.
    services.queue->install(services.queue->snapshot()->items, 7);
    const std::uint64_t ticket = services.engine->state().new_intent();
    auto resumed = podcast::playback::resume_queue_episode(services, ticket);
    ASSERT_TRUE(resumed) << resumed.error().to_string();
    EXPECT_TRUE(*resumed);
    EXPECT_TRUE(sent().empty());
    // The ticket before the resume's own can no longer be committed, which shows that the resume
    // claimed its ticket even though it started nothing.
    EXPECT_FALSE(services.engine->state().commit_intent(ticket - 1));
}

TEST_F(ServerPlayTest, StreamsFromATicketAndAsksAFreshOneAfterA404) {
    // 1 MiB of bytes that tell positions apart.
    std::string audio(1U << 20U, '\0');
    // The first bytes are 0, 247 and 238. The pattern repeats after 8,192 bytes, and 700,000
    // leaves 3,680 over, so data from the file's start cannot pass for data from the seek
    // position.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>((i * 7919U) >> 5U);
    // The peer serves its fixtures from this file, so it has to exist before the stream is opened.
    write_file(tmp.path() / "media" / "ep.mp3", std::vector<std::uint8_t>(audio.begin(), audio.end()));
    const std::string total = std::to_string(audio.size());
    // The first ticket's address answers the opening request, then refuses ranges
    // with 404; the second ticket's is the stand-in's ranged media path.
    peer->plan(R"({"POST /api/v2/tracks/ep%201/stream-ticket": [{"json": {"url": "/api/v2/t1/ep.mp3"}},
                                                                  {"json": {"url": "/api/v2/media/ep.mp3"}}],
                  "GET /api/v2/t1/ep.mp3": [{"status": 206, "fixture": "ep.mp3", "headers": [["Accept-Ranges", "bytes"],
                      ["Content-Type", "audio/mpeg"], ["Content-Range", "bytes 0-)" + std::to_string(audio.size() - 1) +
               "/" + total + R"("]]}, {"status": 404}]})");
    // Declared before the stream, so the threads running its fetch jobs outlive it.
    test::JobThreads pool;
    services.spawn_stream_job = pool.spawn();
    // The planned peer runs on this machine, and its addresses have to be allowed for the stream
    // to reach it.
    services.fetcher_settings.allow_loopback = true;
    // The space in the id checks the escaping: the ticket must be asked for under ep%201.
    const queue::ServerEpisodeRef ref{{peer->base(), "acct-1", profile_id}, "ep 1", "ch"};
    auto opened = server::open_server(services, playback, ref);
    ASSERT_TRUE(opened) << opened.error().message();
    auto& stream = **opened;
    EXPECT_TRUE(stream.is_seekable());
    EXPECT_EQ(stream.byte_length(), audio.size());
    std::vector<std::uint8_t> head(4096);
    // A failed read counts as 0 bytes here, so one comparison covers both an error and a short
    // read.
    ASSERT_EQ(stream.read(head).value_or(0), head.size());
    EXPECT_EQ(std::string(head.begin(), head.end()), audio.substr(0, head.size()));
    // The seek leaves the part already read and needs a new range, which the first ticket's
    // address refuses with 404.
    ASSERT_TRUE(stream.seek(media::Whence::Start, 700'000));
    std::vector<std::uint8_t> later(4096);
    std::size_t got = 0;
    // After a seek a read may return fewer bytes than asked for, so the buffer is filled piece by
    // piece. Zero would mean the end of the stream and would keep the loop going, hence the check
    // on it.
    while (got < later.size()) {
        auto n = stream.read(std::span(later).subspan(got));
        ASSERT_TRUE(n) << n.error().text;
        ASSERT_GT(*n, 0U);
        got += *n;
    }
    EXPECT_EQ(std::string(later.begin(), later.end()), audio.substr(700'000, later.size()));
    const auto lines = peer->request_lines();
    ASSERT_GE(lines.size(), 5U);
    // The order is ticket, opening request, refused range, fresh ticket, range at the new address.
    // Further requests may follow, so just the first five are compared.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"POST /api/v2/tracks/ep%201/stream-ticket", "GET /api/v2/t1/ep.mp3",
                                        "GET /api/v2/t1/ep.mp3", "POST /api/v2/tracks/ep%201/stream-ticket",
                                        "GET /api/v2/media/ep.mp3"}));
    // The fifth request starts at the byte the seek asked for, so the position survives the change
    // of ticket.
    EXPECT_EQ(*peer->requests()[4]["headers"]["range"].if_string(), "bytes=700000-");
}

TEST(ServerQueueFromChannel, OnlyStoredEpisodesAndTheFirstListingOfTheChosenOne) {
    // The title is left unset; what matters here is the id, the status and the channel.
    const auto episode = [](std::string id, std::string status) {
        remote::podcasts::ServerEpisode e;
        e.id = std::move(id);
        e.channel_id = "ch";
        e.channel_title = "Show";
        e.status = std::move(status);
        return e;
    };
    const remote::podcasts::ServerScope scope{"https://server.example.com", "acc", 1};
    // A list that names the chosen episode twice starts the queue at its first listing.
    auto built = server::build_server_queue(
        {episode("a", "completed"), episode("x", "queued"), episode("b", "completed"), episode("c", "completed"),
         episode("b", "completed")},
        "b", scope);
    ASSERT_TRUE(built);
    // Five listings less the queued one leave a, b, c, b: the repeated episode is kept, not
    // merged.
    EXPECT_EQ(built->items.size(), 4U);
    // The second listing of b would be index 3.
    EXPECT_EQ(built->index, 1U);
    // Each entry is the server-held item of its episode: its reference, its
    // channel's title and the scope's profile.
    EXPECT_EQ(built->items[1], server::server_item(episode("b", "completed"), scope));
    ASSERT_NE(built->items[1].home.server(), nullptr);
    EXPECT_EQ(*built->items[1].home.server(), (queue::ServerEpisodeRef{scope, "b", "ch"}));
    EXPECT_EQ(built->items[1].channel_title, "Show");
    EXPECT_EQ(built->items[1].profile_id, 1);
}

TEST(ServerStreamAddresses, APublicServerKeepsItsStreamsOnPublicAddresses) {
    // The flag says whether streams must stay on public addresses. A server on the loopback, a
    // private network or a .local name may hand out local ones. Text that is no address gets the
    // strict answer.
    const std::pair<const char*, bool> cases[] = {
        {"https://music.example.com", true},  {"http://8.8.8.8:8080", true},
        {"http://192.168.1.20:8080", false},  {"http://nas.local", false},
        {"http://127.0.0.1:4533", false},     {"not an address", true},
        {"", true},
    };
    for (const auto& [server_url, public_only] : cases) {
        EXPECT_EQ(server::stream_public_only(remote::podcasts::ServerScope{server_url, "acct-1", 1}), public_only) << server_url;
    }
}

}  // namespace
}  // namespace larkspin::test
