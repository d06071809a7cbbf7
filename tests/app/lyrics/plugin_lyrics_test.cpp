// Lyrics from plug-ins: who is asked and with what, the collection rule (the
// grace period after a first answer, a word-timed answer ending it at once), the
// ranking, the format check, the slots of associated documents, credential
// refusals, load and run failures, and the 20 s limit of a silent plug-in on the
// program's replaceable clock.
#include "app/lyrics/plugin_lyrics.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <future>

#include "core/base/clock.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "lyrics_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

using Behaviour = FakeEnricherHost::Behaviour;
namespace plugin = lyrics::plugin_lyrics;
namespace world = plugins::metadata_world;

// These names decide the form of a call: v2 takes artist and title alone, v3 a query object with
// album, duration and ISRC as well.
constexpr const char* kV2 = "larkspin:metadata/v2";
constexpr const char* kV3 = "larkspin:metadata/v3";

// The content is pasted in as it stands, so callers pass a complete JSON literal with its own
// quotes and escapes, while the format is quoted here. Content "words" with format plain gives
// {"primary":{"content":"words","format":"plain","language":null},"associated":[]}.
std::string answer_json(std::string_view content_json, std::string_view format, std::string_view associated = "[]") {
    return R"({"primary":{"content":)" + std::string(content_json) + R"(,"format":")" + std::string(format) +
           R"(","language":null},"associated":)" + std::string(associated) + "}";
}

class PluginLyricsTest : public LyricsFixture {
protected:
    void SetUp() override {
        LyricsFixture::SetUp();
        id = track(music / "song.mp3", "h-song", "Song", "Ann", 215'000);
        // The spaces around the ISRC are deliberate: the query must carry it trimmed but with its
        // lower case kept.
        insert("INSERT INTO track_tag (track_id, key, value) VALUES (?, 'ISRC', '  us-abc-12-34567 ')", id);
    }
    // Going through the command covers the whole path: plug-ins, the online services where needed,
    // storing, and the JSON returned to the caller.
    std::string fetch() { return h.call("fetch_lyrics", id_args(id)).json; }
    std::int64_t id = 0;
};

// The v2 answer is plain text (level 0) and the v3 answer line-timed (level 1), so the v3 one
// ranks first even though it was added second.
TEST_F(PluginLyricsTest, BothWorldsAreAskedWithTheirArgumentsAndTheBestTimedAnswerIsStored) {
    host->add(kV2, "v2-plain", Behaviour::Answer, answer_json(R"("just words")", "plain"));
    host->add(kV3, "v3-lrc", Behaviour::Answer, answer_json(R"("[00:01.00]one\n[00:02.00]two")", "lrc"));
    // This answer is valid and timed, so it could have won had the plug-in been asked. Its absence
    // therefore comes from its world, not from its content.
    host->add("larkspin:metadata/v1", "old", Behaviour::Answer, answer_json(R"("[00:01.00]x\n[00:02.00]y")", "lrc"));
    EXPECT_EQ(
        fetch(),
        R"({"track_id":)" + std::to_string(id) +
            R"(,"content":"[00:01.00]one\n[00:02.00]two","format":"lrc","source":"api","provider":"plugin:v3-lrc"})");
    EXPECT_EQ(host->calls("old"), 0U);
    // Plug-ins run on their own threads and the order of requests is not fixed, so each request is
    // matched by plug-in id rather than by position.
    for (const auto& r : host->requests()) {
        EXPECT_EQ(r.function, "lyrics");
        if (r.plugin_id == "v2-plain") {
            EXPECT_EQ(r.interface_name, "larkspin:metadata/enricher@2.0.0");
            EXPECT_EQ(r.argument_json, R"({"artist":"Ann","title":"Song"})");
        } else {
            EXPECT_EQ(r.interface_name, "larkspin:metadata/enricher@3.0.0");
            // The track row has no album, which is sent as null instead of being left out.
            EXPECT_EQ(
                r.argument_json,
                R"({"query":{"artist":"Ann","title":"Song","album":null,"duration-ms":215000,"isrc":"us-abc-12-34567"}})");
        }
    }
    EXPECT_EQ(value("SELECT provider || '|' || source FROM app.lyrics WHERE file_hash = 'h-song'"),
              "plugin:v3-lrc|api");
    // A timed plug-in answer ends the lookup: nothing online was asked.
    EXPECT_EQ(peer.request_count(), 0U);
}

TEST_F(PluginLyricsTest, AnUntimedAnswerWinsWhenNothingOnlineIsTimedAndMismatchedFormatsAreRejected) {
    // Word stamps inside a document declared as lrc make the declaration false, so the answer is
    // thrown away although its timing would outrank plain text.
    host->add(kV2, "liar", Behaviour::Answer,
              answer_json(R"("[00:01.00]<00:01.00>a <00:01.50>b\n[00:02.00]c")", "lrc"));
    host->add(kV2, "blank", Behaviour::Answer, answer_json(R"("   ")", "plain"));
    // Kind and language together form a slot. The first French translation takes its slot and the
    // second is dropped; the pronunciation has a slot of its own; the German text is line-timed
    // but declared plain, so it goes too. Two of the four remain.
    host->add(kV2, "plain", Behaviour::Answer,
              answer_json(R"("words")", "plain",
                          R"([{"kind":"translation","document":{"content":"mots","format":"plain","language":"fr"}},
                              {"kind":"translation","document":{"content":"encore","format":"plain","language":"fr"}},
                              {"kind":"pronunciation","document":{"content":"wɜːdz","format":"plain","language":null}},
                              {"kind":"translation","document":{"content":"[00:01.00]x\n[00:02.00]y","format":"plain","language":"de"}}])"));
    // The log capture is shared by the whole process and its counts keep growing, so the test
    // notes each count first and compares the increase.
    auto& logs = LogCapture::instance();
    const auto rejected = logs.count("plugin lyrics rejected: primary document is not the format it declared");
    const auto second = logs.count("plugin lyrics: dropping a second document for a slot already filled");
    const auto wrong = logs.count("plugin lyrics: dropping an associated document that is not the format it declared");
    EXPECT_EQ(fetch(),
              R"({"track_id":)" + std::to_string(id) +
                  R"(,"content":"words","format":"plain","source":"api","provider":"plugin:plain","associated":[)"
                  R"({"kind":"translation","language":"fr","content":"mots","format":"plain"},)"
                  R"({"kind":"pronunciation","content":"wɜːdz","format":"plain"}]})");
    // One rejection is for the false lrc declaration, the other for the plug-in whose plain text
    // is only spaces.
    EXPECT_EQ(logs.count("plugin lyrics rejected: primary document is not the format it declared"), rejected + 2);
    // Filtered twice: when the lookup stored it, and when it was stored again after
    // the online lookup found nothing timed.
    EXPECT_EQ(logs.count("plugin lyrics: dropping a second document for a slot already filled"), second + 2);
    EXPECT_EQ(logs.count("plugin lyrics: dropping an associated document that is not the format it declared"),
              wrong + 2);
    // The answer is stored twice during this lookup, yet two rows remain, so the second store must
    // not add to the first.
    EXPECT_EQ(value("SELECT COUNT(*) FROM app.lyrics_associated WHERE file_hash = 'h-song'"), "2");
    // LRCLIB and the chain were asked for something timed first.
    EXPECT_GE(peer.request_count(), 1U);
}

// Five hung calls would block a sixth if plug-ins shared a small pool or were asked in turn. The
// answer is line-timed, so the lookup ends once the grace period is over instead of waiting for
// the hung ones.
TEST_F(PluginLyricsTest, EverySelectedPluginIsAskedAtOnceHoweverManyHang) {
    const std::vector<std::string> hung = {"h1", "h2", "h3", "h4", "h5"};
    for (const auto& plugin : hung) host->add(kV3, plugin, Behaviour::Hang, answer_json(R"("late")", "plain"));
    // Selected last: it is asked while the five before it still hang, and its
    // answer is stored well within its own 20 seconds.
    host->add(kV3, "answers", Behaviour::Answer, answer_json(R"("[00:01.00]one\n[00:02.00]two")", "lrc"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(
        fetch(),
        R"({"track_id":)" + std::to_string(id) +
            R"(,"content":"[00:01.00]one\n[00:02.00]two","format":"lrc","source":"api","provider":"plugin:answers"})");
    // The real clock runs here. Fifteen seconds leaves room for a slow machine but stays under the
    // 20 second limit, so a lookup that waited for the hung plug-ins would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    for (const auto& plugin : hung) EXPECT_EQ(host->calls(plugin), 1U) << plugin;
    host->release();
}

// An untimed plug-in answer does not end the lookup: LRCLIB is still asked, and its line-timed
// lyrics take the place of the plain words both in the reply and in the stored row.
TEST_F(PluginLyricsTest, TimedOnlineLyricsBeatAnUntimedPluginAnswer) {
    host->add(kV2, "plain", Behaviour::Answer, answer_json(R"("words")", "plain"));
    peer.plan(
        R"({"/api/get": [{"json": {"instrumental": false, "plainLyrics": null, "syncedLyrics": "[00:01.00]la\n[00:02.00]lo"}}]})");
    EXPECT_EQ(fetch(),
              R"({"track_id":)" + std::to_string(id) +
                  R"(,"content":"[00:01.00]la\n[00:02.00]lo","format":"lrc","source":"api","provider":"lrclib"})");
    EXPECT_EQ(value("SELECT provider FROM app.lyrics WHERE file_hash = 'h-song'"), "lrclib");
}

// Each plug-in fails by a different route: a refusal it reports itself, a component that will not
// load, a trap while running, and an exception in the host. With nothing found online either, the
// command still succeeds, with empty content and no provider.
TEST_F(PluginLyricsTest, FailuresOfOnePluginNeverFailTheLookupAndACredentialRefusalIsAnnounced) {
    // The announcer slot is process-wide and kept once filled: it must outlive the test.
    static const auto announced = std::make_shared<std::vector<std::string>>();
    // The callback holds its own share of the list, so later announcements have somewhere to go
    // after this test has ended.
    plugins::plugin_attention::init([list = announced](std::string_view plugin_id) { list->emplace_back(plugin_id); });
    host->add(kV2, "locked-out", Behaviour::Fail, "auth-required: sign in again");
    host->add(kV2, "broken", Behaviour::LoadFail, "component: bad magic");
    host->add(kV2, "traps", Behaviour::RunFail, "trap: unreachable");
    host->add(kV2, "throws", Behaviour::Throw, "boom");
    auto& logs = LogCapture::instance();
    const auto failed = logs.count("plugin lyrics lookup failed");
    const auto load = logs.count("plugin lyrics: the plugin could not be loaded");
    const auto panicked = logs.count("plugin lyrics task panicked");
    EXPECT_EQ(fetch(), R"({"track_id":)" + std::to_string(id) + R"(,"content":"","format":"plain","source":"api"})");
    EXPECT_EQ(logs.count("plugin lyrics lookup failed"), failed + 1);  // the trap only
    EXPECT_EQ(logs.count("plugin lyrics: the plugin could not be loaded"), load + 1);
    EXPECT_EQ(logs.count("plugin lyrics task panicked"), panicked + 1);
    const auto history = plugins::plugin_attention::history();
    EXPECT_NE(std::find(history.begin(), history.end(), "locked-out"), history.end());
    // Comparing the whole list also shows that the other three failures announced nothing.
    EXPECT_EQ(*announced, std::vector<std::string>{"locked-out"});
    // A refusal counts only when the plug-in itself returned it and the text starts with the
    // lower-case prefix. The same prefix on a trap is not one, nor is the upper-case form, while
    // nothing needs to follow the colon.
    EXPECT_FALSE(plugins::plugin_attention::handle_auth_required(
        "traps", plugins::PluginCallError{plugins::PluginCallError::Kind::Trap, "auth-required: x"}));
    EXPECT_FALSE(plugins::plugin_attention::handle_auth_required(
        "caps", plugins::PluginCallError{plugins::PluginCallError::Kind::Plugin, "AUTH-REQUIRED: x"}));
    EXPECT_TRUE(plugins::plugin_attention::handle_auth_required(
        "locked-out", plugins::PluginCallError{plugins::PluginCallError::Kind::Plugin, "auth-required:"}));
}

TEST_F(PluginLyricsTest, ASilentPluginEndsTheLookupAtTwentySecondsOnTheProgramClock) {
    // The test clock must be in place before the lookup starts, so that the limit is measured on
    // it: from 1,000,000 the call runs out at 1,020,000.
    clock::ScopedTestClock at(1'000'000);
    host->add(kV3, "silent", Behaviour::Hang, answer_json(R"("late")", "plain"));
    auto& logs = LogCapture::instance();
    const auto timed_out = logs.count("plugin lyrics lookup timed out");
    offline::set_offline(false);
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    auto context = lyrics::lyrics_model::track_context(**pool, id);
    // Two checks are needed: the first that the query worked, the second that the track was found.
    ASSERT_TRUE(context && *context);
    // The lookup blocks until the clock is moved, so it runs on another thread. Its references
    // stay valid because the future is declared after the pool and context, and is therefore
    // destroyed first, waiting for the thread.
    auto lookup =
        std::async(std::launch::async, [&] { return plugin::lookup(*calls, **pool, **context, std::nullopt); });
    // The clock may move only once the plug-in has been called. Moved earlier, it could shift the
    // point from which the 20 seconds are counted.
    ASSERT_TRUE(host->wait_for_calls("silent", 1));
    // This brings the clock to 1,019,999, one millisecond short of the limit. The 50 real
    // milliseconds after it only give a lookup that ends too early time to show itself.
    at.advance(19'999);
    EXPECT_EQ(lookup.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    at.advance(1);
    // The ten seconds are real time for the thread to wake up and finish; they play no part in the
    // limit under test.
    ASSERT_EQ(lookup.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto found = lookup.get();
    ASSERT_TRUE(found);
    // A timeout is reported as "nothing found", not as an error, so a caller can go on to other
    // sources.
    EXPECT_FALSE(*found);
    EXPECT_EQ(logs.count("plugin lyrics lookup timed out"), timed_out + 1);
    host->release();
}

TEST_F(PluginLyricsTest, AQueryCarriesOnlyWhatTheTrackHas) {
    struct Case {
        std::int64_t duration_ms;
        std::optional<std::string> album;
        const char* expected;
    };
    // Durations are sent only from 1 to 4,294,967,295, the largest unsigned 32-bit value. Zero,
    // negative values and 4,294,967,296 become null instead of wrapping round. A blank album also
    // becomes null, but " Blue " keeps its spaces, and a missing artist is sent as an empty
    // string.
    const Case cases[] = {
        {0, "   ", R"({"query":{"artist":"","title":"Song","album":null,"duration-ms":null,"isrc":null}})"},
        {-5, " Blue ", R"({"query":{"artist":"","title":"Song","album":" Blue ","duration-ms":null,"isrc":null}})"},
        {1, std::nullopt, R"({"query":{"artist":"","title":"Song","album":null,"duration-ms":1,"isrc":null}})"},
        {4'294'967'295LL, std::nullopt,
         R"({"query":{"artist":"","title":"Song","album":null,"duration-ms":4294967295,"isrc":null}})"},
        {4'294'967'296LL, std::nullopt,
         R"({"query":{"artist":"","title":"Song","album":null,"duration-ms":null,"isrc":null}})"},
    };
    // A JSON null is a valid answer meaning "no lyrics", so every case runs to its end without
    // finding anything and only the recorded request matters.
    host->add(kV3, "echo", Behaviour::Answer, "null");
    auto pool = state->profile_pool();
    ASSERT_TRUE(pool);
    for (const auto& c : cases) {
        lyrics::LyricsTrackContext context{0, "/nowhere.mp3", "h-none", "Song", std::nullopt, c.album, c.duration_ms};
        const auto before = host->requests().size();
        auto found = plugin::lookup(*calls, **pool, context, std::nullopt);
        ASSERT_TRUE(found);
        EXPECT_FALSE(*found);
        const auto requests = host->requests();
        // Requests pile up over the cases. Exactly one more shows that the last entry belongs to
        // this case.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().argument_json, c.expected) << c.duration_ms;
    }
    // Named: only that plug-in, and only when it offers lyrics.
    auto named = plugin::lookup(*calls, **pool, {0, "", "h", "Song", {}, {}, 0}, std::string("someone-else"));
    ASSERT_TRUE(named);
    EXPECT_FALSE(*named);
    // The total still equals the number of cases, so naming an unknown plug-in asked nobody, not
    // even the one that offers lyrics.
    EXPECT_EQ(host->requests().size(), std::size(cases));
}

TEST(PluginLyricsTask, APluginIsCalledInItsWorldsFormAndItsOutcomeRankedOrDropped) {
    // Every field is filled, so whatever is missing from the v2 argument was left out because of
    // its form and not for want of a value.
    const world::TrackQuery query{"Ann", "Song", " Blue ", 215'000, "US-ABC"};
    const auto v2 = plugin::call_plugin({"old-style", false}, query);
    EXPECT_EQ(v2.interface_name, "larkspin:metadata/enricher@2.0.0");
    EXPECT_EQ(v2.function, "lyrics");
    EXPECT_EQ(v2.argument_json, R"({"artist":"Ann","title":"Song"})") << "no album, duration or ISRC";
    const auto v3 = plugin::call_plugin({"new-style", true}, query);
    EXPECT_EQ(v3.interface_name, "larkspin:metadata/enricher@3.0.0");
    EXPECT_EQ(v3.argument_json,
              R"({"query":{"artist":"Ann","title":"Song","album":" Blue ","duration-ms":215000,"isrc":"US-ABC"}})");

    using Outcome = plugins::EnricherOutcome;
    const auto answered = [](std::string json) { return Outcome{0, "p", Outcome::Answered{std::move(json)}}; };
    // An empty level means that the outcome is dropped, and a null message that no log line is
    // checked for that case.
    struct Case {
        const char* name;
        Outcome outcome;
        std::optional<std::uint8_t> level;
        const char* logged;
    };
    // Levels rise with timing: 0 for plain text, 1 for timed lines, 2 for timed words. The same
    // word-stamped text reaches level 2 when declared enhanced-lrc and is dropped when declared
    // lrc.
    Case cases[] = {
        {"plain", answered(answer_json(R"("just words")", "plain")), 0, nullptr},
        {"line-timed", answered(answer_json(R"("[00:01.00]a\n[00:02.00]b")", "lrc")), 1, nullptr},
        {"word-timed", answered(answer_json(R"("[00:01.00]<00:01.00>a <00:01.50>b")", "enhanced-lrc")), 2, nullptr},
        {"word stamps declared as lrc", answered(answer_json(R"("[00:01.00]<00:01.00>a <00:01.50>b")", "lrc")),
         std::nullopt, "plugin lyrics rejected: primary document is not the format it declared"},
        {"no lyrics", answered("null"), std::nullopt, nullptr},
        {"timed out", Outcome{0, "p", Outcome::TimedOut{}}, std::nullopt, "plugin lyrics lookup timed out"},
        {"never ran", Outcome{0, "p", Outcome::JoinFailed{"stopping"}}, std::nullopt,
         "plugin lyrics task join failed; skipping"},
    };
    auto& logs = LogCapture::instance();
    for (auto& c : cases) {
        const auto before = c.logged ? logs.count(c.logged) : 0;
        const auto ranked = plugin::ask_plugin(std::move(c.outcome));
        // This stops the test when only one side has a value, so the expected level can be read
        // without a further check below.
        ASSERT_EQ(ranked.has_value(), c.level.has_value()) << c.name;
        if (ranked) {
            EXPECT_EQ(ranked->sync_level, *c.level) << c.name;
        }
        if (c.logged) {
            EXPECT_EQ(logs.count(c.logged), before + 1) << c.name;
        }
    }
}

// The collection rule on a scripted source whose answers arrive at set times.
class ScriptedAnswers {
public:
    // Arrivals are taken from the front and never sorted, so a script must list them in order of
    // time.
    struct Arrival {
        std::int64_t at_ms;
        std::uint8_t level;
        std::string plugin;
    };
    ScriptedAnswers(clock::ScopedTestClock& clock, std::vector<Arrival> arrivals)
        : clock_(clock), arrivals_(arrivals.begin(), arrivals.end()) {}

    // An empty outer optional tells the collector that nothing more will come, either because the
    // script has ended or because the stop time came first. Without a stop time the next arrival
    // is delivered however late it is.
    std::optional<std::optional<plugin::RankedAnswer>> operator()(std::optional<std::int64_t> stop_at) {
        if (arrivals_.empty()) return std::nullopt;
        const auto next = arrivals_.front();
        // An arrival exactly at the stop time still counts. A later one stays in the queue, and
        // the clock moves to the stop time as if the wait had run its full length.
        if (stop_at && next.at_ms > *stop_at) {
            clock_.set(*stop_at);
            return std::nullopt;
        }
        // Taking the larger value keeps the clock from running backwards when an arrival's time
        // has already passed.
        clock_.set(std::max(clock_.now(), next.at_ms));
        arrivals_.pop_front();
        return plugin::RankedAnswer{next.level, next.plugin, {}};
    }

private:
    clock::ScopedTestClock& clock_;
    std::deque<Arrival> arrivals_;
};

TEST(PluginLyricsCollection, TheGracePeriodCountsFromTheFirstAnswerAndAWordTimedAnswerEndsItAtOnce) {
    struct Case {
        std::vector<ScriptedAnswers::Arrival> arrivals;
        std::vector<std::string> ranked;
    };
    // The grace period is two seconds. With A at 500 collecting stops at 2,500, so B at 1,500 is
    // in and B at 2,600 is out. In the last case A at 100 leaves the period open until 2,100, but
    // the word-timed B at 2,000 closes it, and C at 2,050 is never taken.
    const Case cases[] = {
        {{{500, 0, "A"}, {1500, 1, "B"}}, {"B", "A"}},  // B within two seconds of A beats it
        {{{500, 0, "A"}, {2600, 1, "B"}}, {"A"}},       // B after the grace period is lost
        {{{100, 1, "A"}, {200, 1, "B"}}, {"A", "B"}},   // equal levels keep their arrival order
        {{{100, 2, "W"}, {150, 2, "X"}}, {"W"}},        // word-timed: collecting stops at once
        {{{100, 0, "A"}, {2000, 2, "B"}, {2050, 1, "C"}}, {"B", "A"}},
    };
    for (const auto& c : cases) {
        // Each case starts again from 0, since the source moves the clock forward as it delivers.
        clock::ScopedTestClock at(0);
        ScriptedAnswers source(at, c.arrivals);
        // The reference wrapper lets the collector draw on this very source, so its queue and
        // clock advance in one place instead of in a copy.
        auto answers = plugin::collect_answers(std::ref(source));
        // Collecting keeps the order of arrival and ranking then puts higher levels first. The
        // sort must be stable, or equal levels such as A and B at level 1 could change places.
        plugin::rank(answers);
        std::vector<std::string> order;
        for (const auto& a : answers) order.push_back(a.plugin_id);
        EXPECT_EQ(order, c.ranked) << c.arrivals.size();
    }
}

}  // namespace
}  // namespace larkspin::test
