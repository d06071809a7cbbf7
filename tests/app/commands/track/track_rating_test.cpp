// set_track_rating and toggle_like_track through the command table on a real
// profile database, with real MP3, FLAC, raw AAC, MP4 and Ogg files (ffmpeg and
// mutagen) read back by mutagen, and an engine over a real command channel.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/fixture_cache.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "track_fixture.hpp"

namespace larkspin::test {
namespace {

// One MP3 that already carries someone else's POPM frame, one FLAC, one raw AAC
// stream without any tag, one MP4 and one Ogg Vorbis file.
constexpr const char* kRatingFixtureScript = R"PY(
import subprocess
from mutagen.id3 import ID3, TIT2, POPM

def ff(out, *extra):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.5',
                    '-map_metadata', '-1', *extra, out], check=True)

ff('song.mp3', '-c:a', 'libmp3lame', '-id3v2_version', '0')
t = ID3()
t.add(TIT2(encoding=3, text='Song'))
t.add(POPM(email='someone@example.org', rating=10, count=5))
t.save('song.mp3', v2_version=3)
ff('song.flac', '-metadata', 'title=Song', '-metadata', 'RATING=99')
ff('song.aac', '-c:a', 'aac', '-f', 'adts')
ff('song.m4a', '-c:a', 'aac', '-metadata', 'title=Song')
ff('song.ogg', '-c:a', 'libvorbis', '-metadata', 'title=Song')
)PY";

// The static makes one attempt per process and keeps its result, failure included: each later
// caller then records a test failure again and gets an empty path, on which the copy in SetUp
// throws.
std::filesystem::path rating_fixture() {
    static const auto made = cached_fixture("track-rating", kRatingFixtureScript, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kRatingFixtureScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

// What mutagen reads: "POPM <email>|<rating>|<count>" per frame for MP3 and raw
// AAC, the RATING values of the others, each on its own line.
constexpr const char* kRatingReadScript = R"PY(
import sys
from mutagen.id3 import ID3
from mutagen.flac import FLAC
from mutagen.mp4 import MP4
from mutagen.oggvorbis import OggVorbis
from mutagen.id3 import ID3NoHeaderError
p = sys.argv[1]
if p.endswith('.mp3') or p.endswith('.aac'):
    try:
        frames = ID3(p).getall('POPM')
    except ID3NoHeaderError:
        frames = []
    for f in frames:
        print('POPM %s|%d|%d' % (f.email, f.rating, getattr(f, 'count', 0)))
elif p.endswith('.m4a'):
    for v in (MP4(p).tags or {}).get('----:com.apple.iTunes:RATING', []):
        print('RATING ' + bytes(v).decode())
else:
    for v in (FLAC(p) if p.endswith('.flac') else OggVorbis(p)).get('RATING', []):
        print('RATING ' + v)
)PY";

// Has an independent reader print the rating tags. An empty answer means the file carries no
// rating, so the exit status is checked to keep a crashed script from passing for one.
std::string mutagen_rating(const std::filesystem::path& file) {
    // The shell expands the script from the environment and does not parse the result again, so
    // the quotes and line breaks in it need no escaping.
    const std::string cmd = "/usr/bin/python3 -c \"$RATING_READ\" '" + file.string() + "'";
    setenv("RATING_READ", kRatingReadScript, 1);
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return "popen failed";
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
}

// Runs each test on its own copies of the audio files and with an engine whose command channel
// ends in the test: what the program tells the decoder piles up in decoder_rx until sent() or a
// test thread reads it.
class TrackRatingTest : public TrackCommandTest {
protected:
    void SetUp() override {
        TrackCommandTest::SetUp();
        // Ratings rewrite the files, so the tests work on copies and the cached originals stay as
        // made.
        std::filesystem::copy(rating_fixture(), music.path(), std::filesystem::copy_options::recursive);
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
    }

    std::int64_t file_track(const std::string& name) {
        return track({.title = name, .file_path = (music.path() / name).string()});
    }
    // rating is the tail of the JSON object with its leading comma: id 7 and ,"rating":5 give
    // {"trackId":7,"rating":5}, while an empty tail leaves the argument out.
    Answer rate(std::int64_t id, const std::string& rating) {
        return h.call("set_track_rating", R"({"trackId":)" + std::to_string(id) + rating + "}");
    }
    // Takes all waiting events, not only those of the given name, so a later call sees just what
    // happened since.
    std::vector<std::string> payloads(const std::string& event) {
        std::vector<std::string> out;
        for (const auto& e : h.take_events())
            if (e.name == event) out.push_back(e.payload_json);
        return out;
    }
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }

    TempDir music;
    // Held by pointer so that a test can drop the receiving end and play a decoder that is gone.
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
};

TEST_F(TrackRatingTest, RatingsGoIntoTheFilesTagsAndTheRow) {
    const auto mp3 = file_track("song.mp3");
    const auto flac = file_track("song.flac");
    const std::map<std::string, std::int64_t> ids{
        {"song.mp3", mp3},
        {"song.flac", flac},
        {"song.aac", file_track("song.aac")},
        {"song.m4a", file_track("song.m4a")},
        {"song.ogg", file_track("song.ogg")}};
    struct Case {
        std::string file;
        std::string rating;  // the argument's JSON tail
        std::string tags;    // what mutagen reads afterwards
        // Empty where the column must be NULL, which is what 0, null and a missing argument all
        // lead to.
        std::optional<std::int64_t> stored;
    };
    // The cases share the files and run in order, so a removal always follows a rating that is
    // there to be removed. MP3 and raw AAC hold the byte itself; the other formats hold a number
    // up to 100: 128 of 255 is 50.2 and reads back as 50, 204 gives 80. The bottom is not plain
    // scaling: 1 gives 6, where 100 / 255 would round to 0.
    const std::vector<Case> cases{
        // Every old POPM goes, one with an empty e-mail and a zero counter comes.
        {"song.mp3", R"(,"rating":200)", "POPM |200|0\n", 200},
        {"song.mp3", R"(,"rating":255)", "POPM |255|0\n", 255},
        {"song.mp3", R"(,"rating":0)", "", std::nullopt},
        // A raw AAC stream gains an ID3v2 tag for its rating, and loses it again.
        {"song.aac", R"(,"rating":77)", "POPM |77|0\n", 77},
        {"song.aac", R"(,"rating":0)", "", std::nullopt},
        {"song.flac", R"(,"rating":128)", "RATING 50\n", 128},
        {"song.flac", R"(,"rating":1)", "RATING 6\n", 1},
        {"song.flac", R"(,"rating":null)", "", std::nullopt},
        {"song.flac", R"(,"rating":255)", "RATING 100\n", 255},
        {"song.flac", "", "", std::nullopt},
        {"song.m4a", R"(,"rating":204)", "RATING 80\n", 204},
        {"song.m4a", R"(,"rating":0)", "", std::nullopt},
        {"song.ogg", R"(,"rating":64)", "RATING 25\n", 64},
        {"song.ogg", R"(,"rating":null)", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = music.path() / c.file;
        const std::int64_t id = ids.at(c.file);
        EXPECT_TRUE(Succeeds(rate(id, c.rating), R"({"fileWriteFailed":false})")) << c.rating;
        EXPECT_EQ(mutagen_rating(file), c.tags) << file << c.rating;
        EXPECT_EQ(integer("SELECT rating FROM track WHERE id = ?", id), c.stored) << c.rating;
        // One event per call, its payload the bare id; payloads() drains the queue, so an event
        // left over from the case before cannot stand in for this one.
        EXPECT_EQ(payloads("track:updated"), std::vector<std::string>{std::to_string(id)});
        // The new fingerprint and size are stored, so a scan sees no change.
        EXPECT_EQ(integer("SELECT file_size FROM track WHERE id = ?", id),
                  static_cast<std::int64_t>(std::filesystem::file_size(file)));
        EXPECT_EQ(integer("SELECT file_hash = 'h' FROM track WHERE id = ?", id), 0);
    }
    // The MP3 keeps its ID3v2.3 tag and gains no ID3v1 copy.
    std::ifstream in(music.path() / "song.mp3", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An ID3v1 tag is the last 128 bytes of a file and starts with TAG; a shorter file would make
    // the subtraction below wrap.
    ASSERT_GT(bytes.size(), 128U);
    EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_NE(bytes.substr(bytes.size() - 128, 3), "TAG");
}

TEST_F(TrackRatingTest, FilesThatCannotTakeTheRatingKeepItInTheRowOnly) {
    const auto remote = track({.title = "remote", .file_path = "lsnet://src1/a/b.flac"});
    const auto gone = track({.title = "gone", .file_path = (music.path() / "nothing.flac").string()});
    // The log capture is shared, so the count is compared with its earlier value and not with a
    // fixed number.
    const auto warnings_before = LogCapture::instance().count("rating tag write failed");

    // A failed write is no failed command: the answer is a success that carries the flag, and the
    // row takes the rating all the same.
    EXPECT_TRUE(Succeeds(rate(gone, R"(,"rating":5)"), R"({"fileWriteFailed":true})"));
    EXPECT_EQ(integer("SELECT rating FROM track WHERE id = ?", gone), 5);
    EXPECT_EQ(integer("SELECT file_hash = 'h' FROM track WHERE id = ?", gone), 1);  // no rehash
    EXPECT_EQ(LogCapture::instance().count("rating tag write failed"), warnings_before + 1);

    // Network files and unknown ids: no file work at all.
    EXPECT_TRUE(Succeeds(rate(remote, R"(,"rating":9)"), R"({"fileWriteFailed":false})"));
    EXPECT_EQ(integer("SELECT rating FROM track WHERE id = ?", remote), 9);
    h.take_events();
    EXPECT_TRUE(Succeeds(rate(424242, R"(,"rating":9)"), R"({"fileWriteFailed":false})"));
    // The event goes out although no row has that id.
    EXPECT_EQ(payloads("track:updated"), std::vector<std::string>{"424242"});
}

TEST_F(TrackRatingTest, RatingTheLoadedTrackPausesItFirst) {
    const auto mp3 = file_track("song.mp3");
    const auto other = file_track("song.flac");
    // clock_track_id marks the track the engine has loaded: rating this id sends a Pause, rating
    // another one sends nothing.
    engine->state().clock_track_id.store(mp3);

    EXPECT_TRUE(Succeeds(rate(other, R"(,"rating":3)"), R"({"fileWriteFailed":false})"));
    EXPECT_TRUE(sent().empty());
    // No decoder thread runs here and nobody announces a release, yet the call has to come back
    // with the file written.
    EXPECT_TRUE(Succeeds(rate(mp3, R"(,"rating":3)"), R"({"fileWriteFailed":false})"));
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<audio::AudioCmd::Pause>(cmds[0].value));
    EXPECT_TRUE(engine->user_paused());

    // A decoder that is gone does not stop the rating.
    decoder_rx.reset();
    // clock_track_id still names the MP3, so the command wants to pause again and finds the
    // receiving end closed.
    EXPECT_TRUE(Succeeds(rate(mp3, R"(,"rating":4)"), R"({"fileWriteFailed":false})"));
    EXPECT_EQ(mutagen_rating(music.path() / "song.mp3"), "POPM |4|0\n");
}

// The loaded track's file is rewritten only once the decoder has announced that
// it let go of it (parked on the Pause), however long that takes within its
// bound, rather than after a fixed time that a busy decoder may overrun.
TEST_F(TrackRatingTest, TheLoadedTracksFileIsRewrittenOnlyOnceTheDecoderHasLetGoOfIt) {
    const auto mp3 = file_track("song.mp3");
    const auto file = music.path() / "song.mp3";
    engine->state().clock_track_id.store(mp3);
    const auto before = read_file(file);
    std::atomic<bool> paused{false};
    std::atomic<bool> untouched_when_let_go{false};
    // Plays the decoder for one command: it waits for the Pause, takes its time, checks the file
    // and only then announces the release. A rating that wrote earlier would change the bytes
    // before the comparison.
    auto decoder = audio::DecoderThread::spawn("test-decoder", [&] {
        const auto cmd = decoder_rx->recv_for(std::chrono::seconds(5));
        paused = cmd && std::holds_alternative<audio::AudioCmd::Pause>(cmd->value);
        // Slower to park than the old fixed 100 ms wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Compared before the announcement, since the rewrite may begin the moment it is made.
        untouched_when_let_go = read_file(file) == before;
        engine->state().file_release.announce();
    });
    ASSERT_TRUE(decoder) << decoder.error();
    engine->adopt_decoder_thread(std::move(*decoder));

    EXPECT_TRUE(Succeeds(rate(mp3, R"(,"rating":3)"), R"({"fileWriteFailed":false})"));
    // Waits at most 500 times 10 ms, about 5 s, for the thread to end. It holds references to the
    // flags and the file path in this frame, so the flags are read only after it is done.
    for (int i = 0; i < 500 && engine->decoder_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(engine->decoder_running());
    EXPECT_TRUE(paused);
    EXPECT_TRUE(untouched_when_let_go);
    EXPECT_EQ(mutagen_rating(file), "POPM |3|0\n");
}

TEST_F(TrackRatingTest, RatingsOutsideAByteAreRefused) {
    // A rating already stands in the row, so the last check can tell a refused call from one that
    // stored something or cleared it.
    const auto id = track({.title = "t", .rating = 12});
    // Just past both ends of 0 to 255, then a fraction and a number given as text; none is
    // clamped, rounded or converted.
    for (const char* bad : {R"(,"rating":256)", R"(,"rating":-1)", R"(,"rating":3.5)", R"(,"rating":"5")"}) {
        const auto a = rate(id, bad);
        EXPECT_FALSE(a.ok) << bad;
        EXPECT_NE(a.json.find("invalid args `rating`"), std::string::npos) << a.json;
    }
    EXPECT_EQ(integer("SELECT rating FROM track WHERE id = ?", id), 12);
}

TEST_F(TrackRatingTest, TogglingLikes) {
    const auto id = track({.title = "t"});
    const std::string arg = R"({"trackId":)" + std::to_string(id) + "}";
    const std::string payload = R"({"trackId":)" + std::to_string(id) + R"(,"liked":)";

    EXPECT_TRUE(Succeeds(h.call("toggle_like_track", arg), "true"));
    EXPECT_EQ(payloads("track:liked-changed"), std::vector<std::string>{payload + "true}"});
    const auto first_at = integer("SELECT liked_at FROM liked_track WHERE track_id = ?", id);
    ASSERT_TRUE(first_at);
    EXPECT_TRUE(Succeeds(h.call("toggle_like_track", arg), "false"));
    EXPECT_EQ(payloads("track:liked-changed"), std::vector<std::string>{payload + "false}"});
    // Unliking deletes the row instead of marking it, so liking again stores a new time.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM liked_track"), 0);
    exec("UPDATE track SET title = title");  // nothing cached between calls
    EXPECT_TRUE(Succeeds(h.call("toggle_like_track", arg), "true"));
    // Both likes may fall on the same clock reading, hence not strictly greater. An empty optional
    // orders below a filled one, so a missing row fails as well.
    EXPECT_GE(integer("SELECT liked_at FROM liked_track WHERE track_id = ?", id), first_at);

    // No such track: the foreign key refuses the row; no event.
    h.take_events();
    const auto missing = h.call("toggle_like_track", R"({"trackId":424242})");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.json.find("database error: "), std::string::npos) << missing.json;
    EXPECT_TRUE(payloads("track:liked-changed").empty());
    EXPECT_EQ(integer("SELECT COUNT(*) FROM liked_track WHERE track_id = 424242"), 0);
}

TEST_F(TrackRatingTest, WithoutAnActiveProfile) {
    state::deactivate_profile(*state);
    // Id 1 need not exist: the missing profile is reported before any track is looked up.
    EXPECT_TRUE(Fails(rate(1, R"(,"rating":5)"), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("toggle_like_track", R"({"trackId":1})"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
