// Stream addresses, the transcoding status, server artwork and the clip and
// canvas tickets through the command table, against the stand-in.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/remote/artwork.hpp"
#include "app/remote/media_tickets.hpp"
#include "app/state/activation.hpp"
#include "support/companion_media.hpp"
#include "support/json_value.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

class MediaCommandsTest : public CompanionMediaTest {
protected:
    void setting(const std::string& key, const std::string& value) {
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 0)",
            key, value);
    }
    Answer stream_url(const std::string& id) { return harness.call("remote_stream_url", R"({"trackId":")" + id + R"("})"); }
    std::string url_of(const Answer& a) { return a.ok ? *parse_json(a.json).if_string() : "failed: " + a.json; }
    std::size_t status_requests() {
        std::size_t n = 0;
        for (const auto& line : peer->request_lines()) n += line == "GET /api/v2/transcode/status";
        return n;
    }
    fs::path artwork_dir() const { return state->paths().remote_artwork_dir(profile_id); }
    Answer artwork(const std::string& hash) {
        return harness.call("remote_artwork", R"({"artworkHash":")" + hash + R"("})");
    }
};

TEST_F(MediaCommandsTest, StreamAddressesAskForTranscodingOnlyWithHeadroom) {
    streamed("t1");
    const auto plain = url_of(stream_url("t1"));
    EXPECT_TRUE(plain.starts_with(peer->base() + "/api/v2/stream/")) << plain;
    EXPECT_EQ(plain.find('?'), std::string::npos);
    EXPECT_EQ(status_requests(), 0U);

    setting("remote.transcode.format", " opus ");
    setting("remote.transcode.bitrate", "96");
    world(R"({"transcode_status":{"available":true,"active":1,"global_limit":2,"per_user_limit":0,"extra":1}})");
    EXPECT_TRUE(url_of(stream_url("t1")).ends_with("?format=opus&bitrate=96"));
    EXPECT_TRUE(Succeeds(harness.call("remote_transcode_status"),
                         R"({"available":true,"active":1,"global_limit":2,"per_user_limit":0})"));

    auto& logs = LogCapture::instance();
    const auto full = logs.count("server has no transcode headroom; streaming the original");
    world(R"({"transcode_status":{"available":true,"active":2,"global_limit":2,"per_user_limit":9}})");
    EXPECT_EQ(url_of(stream_url("t1")).find('?'), std::string::npos);
    EXPECT_EQ(logs.count("server has no transcode headroom; streaming the original"), full + 1);

    // A status the client cannot read only costs the transcoding.
    world(R"({"transcode_status":{"available":true,"active":0,"global_limit":2}})");
    EXPECT_EQ(url_of(stream_url("t1")).find('?'), std::string::npos);
    const auto status = harness.call("remote_transcode_status");
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.json.rfind("\"transcode status: malformed response body: ", 0), 0U) << status.json;
}

TEST_F(MediaCommandsTest, StreamTicketsMustStayOnTheServer) {
    const std::string non_relative = R"("stream ticket: remote server returned a non-relative stream URL")";
    for (const char* url : {"//evil/x", "x/y", "", "https://evil/x"}) {
        SCOPED_TRACE(url);
        peer->plan(std::string(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"json":{"url":")") + url + R"("}}]})");
        EXPECT_TRUE(Fails(stream_url("t1"), non_relative));
    }
    peer->plan(R"({"POST /api/v2/tracks/t1/stream-ticket":[{"json":{"url":"/","more":1}}]})");
    EXPECT_TRUE(Succeeds(stream_url("t1"), "\"" + peer->base() + "/\""));
    EXPECT_TRUE(Fails(stream_url(".."),
                      R"("stream ticket: the server sent an identifier that cannot be used in a request path")"));
}

TEST_F(MediaCommandsTest, StreamAddressRefusalsBeforeAnyRequest) {
    offline::set_offline(true);
    EXPECT_TRUE(Fails(stream_url("t1"), R"("offline")"));
    EXPECT_TRUE(Fails(harness.call("remote_transcode_status"), R"("offline")"));
    EXPECT_TRUE(peer->request_lines().empty());
    offline::set_offline(false);
    sign_out(*state);
    EXPECT_TRUE(Fails(stream_url("t1"), R"("not signed in to a remote server")"));
    state::deactivate(*state);
    EXPECT_TRUE(Fails(stream_url("t1"), R"("no profile is currently active")"));
}

TEST_F(MediaCommandsTest, ArtworkIsStoredUnderTheExtensionOfItsContentType) {
    struct Case {
        std::optional<std::string> content_type;
        std::string extension;
    };
    const Case cases[] = {
        {"image/png; q=1", "png"}, {"image/gif ;q=1", "gif"}, {"image/webp", "webp"}, {"IMAGE/PNG", "jpg"},
        {"image/jpg", "jpg"},      {"image/svg+xml", "jpg"},  {std::nullopt, "jpg"},
    };
    std::string worlds;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& type = cases[i].content_type;
        worlds += std::string(i ? "," : "") + "\"a" + std::to_string(i) + R"(":{"file":"art.png")" +
                  (type ? R"(,"content_type":")" + *type + "\"" : "") + "}";
    }
    world(R"({"artwork":{)" + worlds + "}}");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string hash = "a" + std::to_string(i);
        SCOPED_TRACE(hash);
        EXPECT_TRUE(Succeeds(artwork(hash), "\"" + (artwork_dir() / (hash + "." + cases[i].extension)).string() + "\""));
    }
    EXPECT_TRUE(Fails(artwork("ff"), R"("artwork fetch: HTTP 404")"));
    // An expired token is not refreshed for a picture.
    ASSERT_TRUE(peer->control("expire"));
    EXPECT_TRUE(Fails(artwork("a1ff"), R"("artwork fetch: HTTP 401")"));
    EXPECT_TRUE(Succeeds(harness.call("remote_artwork_cache_info"),
                         R"({"bytes":)" + std::to_string(7 * fs::file_size(media() / "art.png")) + R"(,"covers":7})"));
}

TEST_F(MediaCommandsTest, CachedArtworkIsServedOfflineAndInTheCheckedOrder) {
    for (const auto& hash : {std::string(129, 'a'), std::string(), std::string("abg"), std::string("a/b")})
        EXPECT_TRUE(Fails(artwork(hash), R"("invalid artwork hash")")) << hash;
    fs::create_directories(artwork_dir());
    for (const char* name : {"AB12.png", "AB12.jpg", "cd.png", "cd.gif"}) std::ofstream(artwork_dir() / name) << "x";
    fs::last_write_time(artwork_dir() / "AB12.jpg", fs::file_time_type::clock::now() - std::chrono::hours(24));
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(artwork("AB12"), "\"" + (artwork_dir() / "AB12.jpg").string() + "\""));
    EXPECT_GT(fs::last_write_time(artwork_dir() / "AB12.jpg"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_TRUE(Succeeds(artwork("cd"), "\"" + (artwork_dir() / "cd.png").string() + "\""));
    EXPECT_TRUE(Fails(artwork("ab12"), R"("offline mode is enabled")"));
    EXPECT_TRUE(peer->request_lines().empty());
}

TEST_F(MediaCommandsTest, ArtworkCacheIsBoundedLeastRecentlyUsedFirst) {
    world(R"({"artwork":{"ee":{"file":"art.png","content_type":"image/png"},
                         "bb":{"file":"song.flac","content_type":"image/png"}}})");
    const auto dir = artwork_dir();
    fs::create_directories(dir);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 4; ++i) {
        std::ofstream(dir / ("c" + std::to_string(i) + ".jpg")) << std::string(100, 'x');
        fs::last_write_time(dir / ("c" + std::to_string(i) + ".jpg"), now - std::chrono::hours(10 - i));
    }
    std::ofstream(dir / "c.part-7-0") << std::string(30, 'x');
    // c0 was served a moment ago: it outlives the others.
    ASSERT_TRUE(remote::artwork::fetch_artwork(access, profile_id, "c0"));
    const auto picture = fs::file_size(media() / "art.png");
    ASSERT_TRUE(remote::artwork::fetch_artwork(access, profile_id, "ee", 230 + picture));
    EXPECT_TRUE(fs::exists(dir / "c0.jpg"));
    EXPECT_TRUE(fs::exists(dir / "c3.jpg"));
    EXPECT_FALSE(fs::exists(dir / "c1.jpg"));
    EXPECT_FALSE(fs::exists(dir / "c2.jpg"));
    EXPECT_TRUE(fs::exists(dir / "ee.png"));
    EXPECT_TRUE(fs::exists(dir / "c.part-7-0"));
    // A picture beyond the bound is refused, and nothing of it stays.
    const auto refused = remote::artwork::fetch_artwork(access, profile_id, "bb", 1000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string().rfind("artwork body: ", 0), 0U) << refused.error().to_string();
    EXPECT_FALSE(fs::exists(dir / "bb.png"));

    std::ofstream(dir / "notes.txt") << "keep";
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_artwork_cache"), "null"));
    EXPECT_EQ(files_in(dir), 1U);
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    EXPECT_TRUE(Succeeds(harness.call("remote_artwork_cache_info"), R"({"bytes":0,"covers":0})"));
    fs::remove_all(dir);
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_artwork_cache"), "null"));
}

TEST_F(MediaCommandsTest, AFailedMoveLeavesItsTemporaryFileForTheClear) {
    world(R"({"artwork":{"ee":{"file":"art.png","content_type":"image/png"}}})");
    const auto dir = artwork_dir();
    // A folder under the cover's name: the picture is written but cannot take it.
    fs::create_directories(dir / "ee.png" / "inside");
    const auto failed = artwork("ee");
    ASSERT_FALSE(failed.ok);
    EXPECT_EQ(failed.json, R"x("artwork write: Is a directory (os error 21)")x");
    std::vector<std::string> temporary;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("ee.part-")) temporary.push_back(entry.path().filename());
    ASSERT_EQ(temporary.size(), 1U);
    const auto picture = fs::file_size(media() / "art.png");
    EXPECT_EQ(fs::file_size(dir / temporary.front()), picture);
    // The folder under a picture's name counts as a cover, with the size the
    // listing gives it.
    struct stat folder {};
    ASSERT_EQ(::lstat((dir / "ee.png").c_str(), &folder), 0);
    ASSERT_GT(folder.st_size, 0);
    EXPECT_TRUE(Succeeds(harness.call("remote_artwork_cache_info"),
                         R"({"bytes":)" + std::to_string(picture + static_cast<std::uint64_t>(folder.st_size)) +
                             R"(,"covers":1})"));
    fs::remove_all(dir / "ee.png");
    EXPECT_TRUE(Succeeds(harness.call("remote_artwork_cache_info"),
                         R"({"bytes":)" + std::to_string(picture) + R"(,"covers":0})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_artwork_cache"), "null"));
    EXPECT_EQ(files_in(dir), 0U);
}

TEST_F(MediaCommandsTest, StreamCacheCountsFinishedFilesAndClearsPlainOnes) {
    EXPECT_TRUE(Succeeds(harness.call("remote_stream_cache_info"), R"({"bytes":0,"tracks":0})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_stream_cache"), "0"));
    const auto dir = state->paths().remote_stream_dir(profile_id);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.flac") << std::string(100, 'x');
    std::ofstream(dir / "b.mp3") << std::string(50, 'x');
    std::ofstream(dir / "c.flac.0123456789abcdef.in-flight") << std::string(30, 'x');
    std::ofstream(dir / "sub" / "d.flac") << "x";
    fs::create_symlink(dir / "a.flac", dir / "link.flac");
    EXPECT_TRUE(Succeeds(harness.call("remote_stream_cache_info"), R"({"bytes":150,"tracks":2})"));
    EXPECT_TRUE(Succeeds(harness.call("remote_clear_stream_cache"), "3"));
    EXPECT_TRUE(fs::exists(dir / "sub" / "d.flac"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.flac"));
}

// The clip answer is the one preview-clip record the player's records write.
static_assert(std::is_same_v<decltype(remote::clip::fetch_clip(std::declval<const remote::RemoteAccess&>(), ""))::value_type,
                             std::optional<audio::TrackClip>>);

TEST_F(MediaCommandsTest, ClipAndCanvasTickets) {
    world(R"({"clips":{"a/b":{"url":"/media/c.mp4","expires_at":77},"bad":{"url":"//x/c.mp4","expires_at":1},
                       "short":{"url":"/c.mp4"}},
              "canvases":{"t1":{"url":"/media/v.mp4"},"bad":{"url":"https://x/v.mp4"}}})");
    const auto clip = [&](const std::string& id) {
        return harness.call("remote_track_clip", R"({"trackId":")" + id + R"("})");
    };
    const auto canvas = [&](const std::string& id) {
        return harness.call("remote_track_canvas", R"({"trackId":")" + id + R"("})");
    };
    EXPECT_TRUE(Succeeds(clip("a/b"), R"({"url":")" + peer->base() + R"(/media/c.mp4","expiresAt":77})"));
    EXPECT_NE(peer->request_lines().back().find("/api/v2/tracks/a%2Fb/clip-ticket"), std::string::npos);
    EXPECT_TRUE(Succeeds(clip("none"), "null"));
    EXPECT_TRUE(Fails(clip("bad"), R"("remote server returned a non-relative clip URL")"));
    const auto malformed = clip("short");
    EXPECT_EQ(malformed.json.rfind("\"clip ticket: malformed response body: ", 0), 0U) << malformed.json;
    peer->plan(R"({"POST /api/v2/tracks/t5/clip-ticket":[{"status":500,"json":{"code":"boom","message":"down"}}],
                  "POST /api/v2/tracks/t5/canvas-ticket":[{"status":503,"json":{"code":"busy","message":"later"}}]})");
    EXPECT_EQ(clip("t5").json.rfind("\"clip ticket: 500", 0), 0U);
    EXPECT_EQ(canvas("t5").json.rfind("\"canvas ticket: 503", 0), 0U);

    EXPECT_TRUE(Succeeds(canvas("t1"), "\"" + peer->base() + "/media/v.mp4\""));
    EXPECT_TRUE(Succeeds(canvas("none"), "null"));
    EXPECT_TRUE(Fails(canvas("bad"), R"("remote server returned a non-relative canvas URL")"));
    const auto before = peer->request_count();
    EXPECT_TRUE(Succeeds(canvas(".."), "null"));
    EXPECT_TRUE(Succeeds(clip(""), "null"));
    EXPECT_EQ(peer->request_count(), before);

    // A profile bound to a Subsonic-compatible server has neither.
    CompanionSignIn subsonic = here();
    subsonic.flavour = "subsonic";
    sign_in(*state, *seal, subsonic);
    EXPECT_TRUE(Succeeds(clip("a/b"), "null"));
    EXPECT_TRUE(Succeeds(canvas("t1"), "null"));
    EXPECT_EQ(peer->request_count(), before);

    offline::set_offline(true);
    state::deactivate(*state);
    EXPECT_TRUE(Succeeds(canvas("t1"), "null"));
    EXPECT_TRUE(Fails(clip("t1"), R"("offline")"));
}

}  // namespace
}  // namespace larkspin::test
