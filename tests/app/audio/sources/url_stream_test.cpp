// The loads of streams and server files as the player sends and records them:
// their log texts hide a stream's query and ticket, a stream is refused offline,
// and a recorded stream comes back as the same stream from its beginning.
#include <gtest/gtest.h>

#include "app/audio/sources/episode.hpp"
#include "app/audio/sources/hook_url_sources.hpp"
#include "app/audio/sources/library_file.hpp"
#include "app/audio/sources/outside_file.hpp"
#include "app/audio/sources/server_file.hpp"
#include "app/audio/sources/stream_loads.hpp"
#include "app/audio/sources/url_stream.hpp"
#include "core/audio/decoder/decoder_rig.hpp"
#include "core/audio/playback_state.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

using audio::AudioCmd;

// Follows stream and server file loads from the command to the log, the load record and the
// decoder's refusals. The first two tests need no decoder: they compare command texts, and send a
// load through PlaybackState and back. The others run a DecoderRig, wait for the error event and
// the idle state, and compare log counts taken before and after. This helper builds a stream load
// with nothing known but its URL and track id; the sources may be null where the stream is not
// opened.
AudioCmd stream(std::string url, std::int64_t track_id, std::uint64_t intent,
                std::shared_ptr<const audio::UrlSources> sources = nullptr) {
    audio::LoadInfo info;
    info.track_id = track_id;
    return audio::url_load(audio::UrlStream{std::move(url), std::nullopt, false, std::nullopt}, std::move(info),
                           std::move(sources), intent);
}

TEST(StreamLoads, AreWrittenInTheirLogFormsWithoutTheStreamsQueryOrTicket) {
    const auto server_file = [] {
        audio::ServerFile file;
        file.path = "/cache/x";
        file.stream_url = "https://s/api/v2/stream/abc";
        audio::LoadInfo info;
        info.track_id = -1;
        return AudioCmd{audio::server_file_load(std::move(file), std::move(info), nullptr, 4)};
    };
    // In the URL rows the segment after /stream/ becomes <ticket> and the text from the question
    // mark on is dropped, while the host, the port and a trailing track.mp3 stay. So /stream/T?q
    // is written as /stream/<ticket>. Text that does not parse as a URL is written unchanged.
    const struct {
        std::string name;
        AudioCmd cmd;
        std::string text;
    } cases[] = {
        {"remote", server_file(), "LoadRemoteFileAndPlay { track_id: -1, start_ms: 0, intent: 4 }"},
        {"url ticket and query", stream("https://srv.example:8443/api/v2/stream/TICKET123/track.mp3?token=secret&x=1", -7, 12),
         "LoadUrlAndPlay { track_id: -7, url: https://srv.example:8443/api/v2/stream/<ticket>/track.mp3, intent: 12 }"},
        {"url ticket last", stream("http://h/api/v2/stream/T?q", 0, 0),
         "LoadUrlAndPlay { track_id: 0, url: http://h/api/v2/stream/<ticket>, intent: 0 }"},
        {"url not a url", stream("not a url?x=1", 0, 0), "LoadUrlAndPlay { track_id: 0, url: not a url?x=1, intent: 0 }"},
    };
    for (const auto& c : cases) EXPECT_EQ(audio::command_text(c.cmd), c.text) << c.name;
}

TEST(StreamLoads, ARecordedStreamComesBackAsTheSameStreamFromItsBeginning) {
    audio::PlaybackState s;
    audio::LoadInfo info;
    info.track_id = -2;
    info.duration_ms = 1234;
    s.record_load(audio::url_load(audio::UrlStream{"http://radio/x", std::nullopt, false, std::nullopt},
                                  std::move(info), nullptr, 8));
    EXPECT_EQ(s.current_load()->gain_source(), "radio");
    // Position 999 is asked for, but a stream restarts from its beginning, so start_ms below is 0
    // while the intent passed here is 8.
    const AudioCmd again = s.current_load()->into_command(8, 999);
    const auto load = as_stream_load(again);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->url, "http://radio/x");
    // as_stream_load turns a duration of 0 into none, so a value here shows that the 1234 survived
    // the record.
    EXPECT_EQ(load->duration_ms, 1234U);
    EXPECT_EQ(again.as<AudioCmd::Load>()->info.start_ms, 0U);
}

// The load is logged as taken up before anything can refuse it.
TEST(StreamLoads, AStreamIsRefusedOfflineAndEndsIdle) {
    // The log capture is shared with other tests, so the count is taken first and only its growth
    // by one is checked.
    auto& logs = LogCapture::instance();
    const auto picked_up = logs.count("decoder picked up LoadUrlAndPlay");
    DecoderRig rig;
    const auto sources = std::make_shared<HookUrlSources>();
    // The HTTP hook stays empty and would answer with an error of its own, so the offline message
    // below shows that the refusal came before any attempt to open.
    sources->is_offline = [] { return true; };
    rig.send(stream("http://127.0.0.1:9/stream", -3, 2, sources));
    ASSERT_TRUE(rig.wait_event("player:error",
                               wire::Value::object({{"message", "offline mode is enabled"}, {"kind", "offline"}})));
    EXPECT_TRUE(rig.wait_state("idle", -3));
    EXPECT_EQ(logs.count("decoder picked up LoadUrlAndPlay"), picked_up + 1);
}

// An output that cannot take the stream: each kind of source logs it in its own
// words, and the user is told the switch's error as a failed track.
TEST(StreamLoads, AnOutputThatRefusesTheStreamIsLoggedInTheSourcesWords) {
    const auto server_file = [] {
        audio::ServerFile file;
        file.path = "/cache/x";
        audio::LoadInfo info;
        info.track_id = -4;
        return AudioCmd{audio::server_file_load(std::move(file), std::move(info), nullptr, 1)};
    };
    const auto episode = [] {
        audio::EpisodeLoad load;
        load.source.value = audio::EpisodeFile{"/podcasts/e.mp3"};
        load.track_id = -4;
        return AudioCmd{audio::episode_load(std::move(load), {}, 1)};
    };
    // Shared by three of the rows; the two lambdas set the same id -4, so one idle check fits all
    // five.
    audio::LoadInfo info;
    info.track_id = -4;
    const struct {
        std::string name;
        AudioCmd cmd;
        std::string warning;
    } cases[] = {
        {"library file", audio::library_file_load("/music/a.flac", info, 1), ": no output for this track err="},
        {"server file", server_file(), ": no output for this remote track err="},
        {"outside file", audio::outside_file_load("/tmp/a.flac", info, 1), ": no output for this remote track err="},
        {"stream", stream("http://127.0.0.1:9/stream", -4, 1), ": no output for this stream err="},
        {"episode", episode(), ": no output for this episode err="},
    };
    auto& logs = LogCapture::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each row, because the server file and the outside file log the same words
        // and the second of them would otherwise count the first one's line too.
        const auto before = logs.count(c.warning);
        DecoderRig rig([](HookHost& h) {
            // The output refuses with "gone", which reaches the user behind the prefix "audio
            // output switch failed: ". The test creates none of the files named in the rows, yet
            // the error expected is the switch's and not one about opening.
            h.switch_for_stream = [](std::optional<decoder::StreamFormat>&)
                -> tl::expected<decoder::SwitchOutcome, std::string> { return tl::unexpected(std::string("gone")); };
        });
        // The row is const and cannot be moved from, so a copy of its command is sent.
        AudioCmd cmd = c.cmd;
        rig.send(std::move(cmd));
        ASSERT_TRUE(rig.wait_event("player:error", wire::Value::object({{"message", "audio output switch failed: gone"},
                                                                        {"kind", "track-failed"}})));
        EXPECT_TRUE(rig.wait_state("idle", -4));
        EXPECT_EQ(logs.count(c.warning), before + 1);
    }
}

}  // namespace
}  // namespace larkspin::test
