// The motion-cover commands through the command table: the user's own cover,
// which always wins and skips the plug-ins, and the lookup over the three
// metadata plug-in versions.
#include <gtest/gtest.h>

#include <fstream>

#include "app/library/media/media_cache_settings.hpp"
#include "app/library/media/motion_artwork.hpp"
#include "core/artwork/motion_cache/cache_folder.hpp"
#include "core/http/client.hpp"
#include "core/http/test_network.hpp"
#include "support/local_tls.hpp"
#include "support/log_capture.hpp"
#include "video_cover_fixture.hpp"

namespace larkspin::test {
namespace {

using Behaviour = FakeEnricherHost::Behaviour;

// Builds the answer of a metadata plug-in as JSON text. A null pointer becomes a JSON null and the
// key stays in place: album_info("u") ends in "motion-cover-url":"u","motion-cover-tall-url":null.
// The other fields are fixed filler that the expected answers never contain.
std::string album_info(const char* square, const char* tall = nullptr) {
    std::string json = R"({"description":"d","cover-url":null,"track-count":9,"motion-cover-url":)";
    json += square ? json_text(square) : "null";
    json += R"(,"motion-cover-tall-url":)";
    json += tall ? json_text(tall) : "null";
    return json + "}";
}

// Adds one album to the base fixture, with a track in each of two folders, and builds the argument
// and answer texts the tests share. Answers are compared as text, so the order of the keys in
// these strings matters.
class MotionArtworkCommandsTest : public VideoCoverFixture {
protected:
    void SetUp() override {
        VideoCoverFixture::SetUp();
        const auto lib = library("Music");
        album_id = run("INSERT INTO album (title, canonical_title) VALUES ('Blue', 'blue')");
        // Two library folders hold the album; "a" sorts first.
        for (const char* name : {"b", "a"}) {
            // "b" is inserted before "a", so order of insertion and order of path disagree. A test
            // that expects "a" therefore shows that the path decides.
            const auto folder_id = folder(lib, (tmp.path() / name).string());
            const auto track_id = track(lib, folder_id, (tmp.path() / name / "t.flac").string());
            run("UPDATE track SET album_id = ? WHERE id = ?", album_id, track_id);
        }
    }

    std::string id_args() const { return R"({"albumId":)" + std::to_string(album_id) + "}"; }
    std::string set_args(const fs::path& file) const {
        return R"({"albumId":)" + std::to_string(album_id) + R"(,"filePath":)" + json_text(file.string()) + "}";
    }
    // Without the id the key is left out altogether, not sent as null, and the lookup has just
    // artist and album to go by.
    std::string fetch_args(bool with_id = true) const {
        return std::string(R"({"artist":"Ann","album":"Blue")") +
               (with_id ? R"(,"albumId":)" + std::to_string(album_id) : "") + "}";
    }
    fs::path motion_dir() const { return state->paths().profile_motion_dir(profile_id); }
    // A manual cover answers with the local path as its square video, never a tall one, and the
    // fixed plug-in id "manual".
    std::string manual_answer(const fs::path& file) const {
        return R"({"squareUrl":)" + json_text(file.string()) + R"(,"tallUrl":null,"pluginId":"manual"})";
    }

    // Set in SetUp from the inserted row; the argument builders read it, so they are of use only
    // after that.
    std::int64_t album_id = 0;
};

TEST_F(MotionArtworkCommandsTest, AManualCoverWinsEvenOfflineWithoutAskingAnyPlugin) {
    // This plug-in would give a usable cover, so an answer with the id "manual" shows that it was
    // passed over and not merely absent.
    host->add("larkspin:metadata/v1", "meta", Behaviour::Answer, album_info("https://cdn.example.com/m.mp4"));
    EXPECT_TRUE(Succeeds(h.call("has_manual_album_motion_artwork", id_args()), "false"));
    ASSERT_TRUE(Succeeds(h.call("set_album_motion_artwork_from_file", set_args(testsrc_mp4())), "null"));
    EXPECT_TRUE(Succeeds(h.call("has_manual_album_motion_artwork", id_args()), "true"));
    // The stored name comes from the content's hash and not from the source name, so the test can
    // work out the path by itself.
    const auto stored = motion_dir() / (b3sum_of(testsrc_mp4()) + ".mp4");
    ASSERT_TRUE(fs::exists(stored));
    // The row holds hash and format, not a path; the file's place is worked out again at lookup.
    EXPECT_EQ(value("SELECT hash || '|' || format FROM album_motion_artwork WHERE album_id = ?", album_id),
              b3sum_of(testsrc_mp4()) + "|mp4");

    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args()), manual_answer(stored)));
    // The offline switch lives outside the fixture, so it has to be turned back before the later
    // steps, which expect a plug-in to answer. The checks between are EXPECTs, which do not leave
    // the test early and skip the reset.
    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args()), manual_answer(stored)));
    // Offline and without an album id there is nothing local to serve, and the answer is a plain
    // null, not an error.
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args(false)), "null"));
    offline::set_offline(false);
    // Neither the manual answers nor the offline one may even list the plug-ins, let alone call
    // one. This has to be checked before the next fetch, which does ask them.
    EXPECT_EQ(host->listings(), 0U);
    EXPECT_EQ(host->calls("meta"), 0U);

    // Without the album id the manual cover is not consulted.
    const std::string from_plugin = R"({"squareUrl":"https://cdn.example.com/m.mp4","tallUrl":null,"pluginId":"meta"})";
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args(false)), from_plugin));

    // Clearing lets the plug-ins answer again; the file stays.
    EXPECT_TRUE(Succeeds(h.call("clear_album_motion_artwork", id_args()), "null"));
    EXPECT_TRUE(Succeeds(h.call("has_manual_album_motion_artwork", id_args()), "false"));
    EXPECT_TRUE(fs::exists(stored));
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args()), from_plugin));

    // A row whose file is gone falls through to the plug-ins and stays.
    ASSERT_TRUE(Succeeds(h.call("set_album_motion_artwork_from_file", set_args(testsrc_mp4())), "null"));
    fs::remove(stored);
    auto& logs = LogCapture::instance();
    // The log capture is one shared instance that may hold the same line from earlier, so the test
    // compares with a count taken just before the call.
    const auto missing = logs.count("manual motion cover file missing; ignoring it");
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args()), from_plugin));
    EXPECT_EQ(logs.count("manual motion cover file missing; ignoring it"), missing + 1);
    // This command goes by the row and not by the file: it says true although the file was removed
    // above.
    EXPECT_TRUE(Succeeds(h.call("has_manual_album_motion_artwork", id_args()), "true"));
}

TEST_F(MotionArtworkCommandsTest, WithClipsInLibraryTheCoverGoesToTheAlbumsFirstFolder) {
    ASSERT_TRUE(Succeeds(h.call("set_clips_in_library", R"({"enabled":true})"), "null"));
    ASSERT_TRUE(Succeeds(h.call("set_album_motion_artwork_from_file", set_args(testsrc_mp4())), "null"));
    // With the setting on, the file goes below the album's folder instead of the profile's. "a" is
    // chosen although it was inserted second, and folder "b" must not even get the hidden
    // directory.
    const auto stored = tmp.path() / "a" / ".larkspin" / "motion" / (b3sum_of(testsrc_mp4()) + ".mp4");
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_FALSE(fs::exists(tmp.path() / "b" / ".larkspin"));
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args()), manual_answer(stored)));
    // The scope must hold a pattern for the folder with everything below it, not just the one
    // file.
    EXPECT_TRUE(scope_has(stored.parent_path().string() + "/**"));

    // The name ends in .mp4 but the content is text, so a check of the extension alone would let
    // it through.
    const auto text_file = tmp.path() / "notes.mp4";
    std::ofstream(text_file) << "plain text, not a movie";
    const auto refused = h.call("set_album_motion_artwork_from_file", set_args(text_file));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.json.find("unsupported format (expected mp4)"), std::string::npos) << refused.json;
}

TEST_F(MotionArtworkCommandsTest, EveryMetadataVersionIsAskedAndOnlySafeUrlsAreServed) {
    // The answer is what the plug-in returns as raw JSON; name is there for the failure messages.
    struct Case {
        const char* name;
        std::string answer;
        const char* expected;  // the command's answer
    };
    // The square video decides. A tall one with a plain http address is dropped and the square
    // stays, but without a square, or with one on localhost, the whole answer is null even when
    // the tall one is usable. The last two rows are valid JSON without an album record: they count
    // as no answer and not as an error.
    const Case cases[] = {
        {"square and tall", album_info("https://cdn.example.com/s.mp4", "https://cdn.example.com/t.mp4"),
         R"({"squareUrl":"https://cdn.example.com/s.mp4","tallUrl":"https://cdn.example.com/t.mp4","pluginId":"p"})"},
        {"unsafe tall dropped", album_info("https://cdn.example.com/s.mp4", "http://cdn.example.com/t.mp4"),
         R"({"squareUrl":"https://cdn.example.com/s.mp4","tallUrl":null,"pluginId":"p"})"},
        {"tall only", album_info(nullptr, "https://cdn.example.com/t.mp4"), "null"},
        {"unsafe square", album_info("https://localhost/s.mp4", "https://cdn.example.com/t.mp4"), "null"},
        {"no album", "null", "null"},
        {"not an album record", R"([1,2])", "null"},
    };
    for (const char* world : {"larkspin:metadata/v1", "larkspin:metadata/v2", "larkspin:metadata/v3"}) {
        for (const auto& c : cases) {
            // A new host for each case keeps exactly one plug-in in play and starts its request
            // list empty, which the count of one below depends on.
            auto fresh = std::make_shared<FakeEnricherHost>();
            fresh->add(world, "p", Behaviour::Answer, c.answer);
            plugins::EnricherCalls own(fresh, {kLimit});
            // The cache is switched off by its first function. The second, which would download,
            // is left empty because the lookup must not get that far.
            const library::RemoteMediaCache no_cache{[] { return false; }, {}};
            auto found = library::motion_artwork::fetch_album_motion_artwork(*state, *h.app, own,
                                                                             {"Ann", "Blue", std::nullopt}, no_cache);
            ASSERT_TRUE(found) << c.name;
            // A lookup without a result is written as "null", so both outcomes compare as text
            // with the table.
            EXPECT_EQ(found->has_value() ? wire::to_json(**found) : "null", c.expected) << world << ": " << c.name;
            // An ASSERT, because the next lines index the first request.
            ASSERT_EQ(fresh->requests().size(), 1U);
            EXPECT_EQ(fresh->requests()[0].function, "album-info");
            EXPECT_EQ(fresh->requests()[0].argument_json, R"({"artist":"Ann","album":"Blue"})");
        }
    }
}

// Three plug-ins on three interface versions: one never answers in time, one fails, and one gives
// a usable cover. The good one is in the last version, so an order of asking that waited for the
// others would show in the time.
TEST_F(MotionArtworkCommandsTest, TheFirstUsableAnswerWinsPastAHangAndAFailure) {
    host->add("larkspin:metadata/v1", "hangs", Behaviour::Hang, album_info("https://late.example.com/s.mp4"));
    host->add("larkspin:metadata/v2", "fails", Behaviour::Fail, "auth-required: sign in");
    host->add("larkspin:metadata/v3", "good", Behaviour::Answer, album_info("https://cdn.example.com/s.mp4"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args(false)),
                         R"({"squareUrl":"https://cdn.example.com/s.mp4","tallUrl":null,"pluginId":"good"})"));
    // Sitting out the hanging plug-in would take the full limit, so a shorter time shows that the
    // good answer ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit);
    const auto requests = host->requests();
    // Looks at the requests that were recorded and does not demand that there are three. What it
    // checks is that a plug-in is called through the interface version it was added under.
    for (const auto& r : requests) {
        const auto expected = r.plugin_id == "hangs"   ? "larkspin:metadata/enricher@1.1.0"
                              : r.plugin_id == "fails" ? "larkspin:metadata/enricher@2.0.0"
                                                       : "larkspin:metadata/enricher@3.0.0";
        EXPECT_EQ(r.interface_name, expected) << r.plugin_id;
    }
    // One listing for each of the three metadata versions.
    EXPECT_EQ(host->listings(), 3U);
}

TEST_F(MotionArtworkCommandsTest, WithoutAnyMetadataPluginTheAnswerIsNull) {
    auto& logs = LogCapture::instance();
    const auto none = logs.count("no motion artwork from any metadata plugin");
    // The host has no plug-in and the album has no manual cover, so the lookup runs to its end:
    // null, with one log line.
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args()), "null"));
    EXPECT_EQ(logs.count("no motion artwork from any metadata plugin"), none + 1);
    // Finding no plug-in is a null answer, but failing to read the list of plug-ins is an error
    // the caller gets to see.
    host->fail_listing("plug-in settings unreadable");
    EXPECT_TRUE(Fails(h.call("fetch_album_motion_artwork", fetch_args()), R"("plug-in settings unreadable")"));
}

TEST_F(MotionArtworkCommandsTest, OnlyTheSquareVideoGoesThroughTheCache) {
    using motion_cache::MediaCacheError;
    host->add("larkspin:metadata/v1", "p", Behaviour::Answer,
              album_info("https://cdn.example.com/s.mp4", "https://cdn.example.com/t.mp4"));
    struct Case {
        tl::expected<fs::path, MediaCacheError> download;
        const char* expected;
    };
    // A download that works replaces the square address with the local path. One that failed falls
    // back to the remote address, so the cover still shows. A refused one must not fall back: the
    // whole answer is null, the tall video included.
    const Case cases[] = {
        {fs::path("/cache/motion_cache/k.mp4"),
         R"({"squareUrl":"/cache/motion_cache/k.mp4","tallUrl":"https://cdn.example.com/t.mp4","pluginId":"p"})"},
        {tl::unexpected(MediaCacheError{MediaCacheError::Kind::Failed, "download x: HTTP 404 Not Found"}),
         R"({"squareUrl":"https://cdn.example.com/s.mp4","tallUrl":"https://cdn.example.com/t.mp4","pluginId":"p"})"},
        {tl::unexpected(MediaCacheError{MediaCacheError::Kind::Refused, {}}), "null"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so the list holds the downloads of this case alone.
        std::vector<std::string> downloaded;
        const library::RemoteMediaCache cache{[] { return true; },
                                              [&](std::string_view url) {
                                                  downloaded.emplace_back(url);
                                                  return c.download;
                                              }};
        // The album id is given, but this album has no manual cover, so the lookup still goes on
        // to the plug-in.
        auto found = library::motion_artwork::fetch_album_motion_artwork(*state, *h.app, *calls,
                                                                         {"Ann", "Blue", album_id}, cache);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->has_value() ? wire::to_json(**found) : "null", c.expected);
        // One download, of the square address. The tall one is passed on as the plug-in gave it,
        // in no case through the cache.
        EXPECT_EQ(downloaded, std::vector<std::string>{"https://cdn.example.com/s.mp4"});
    }
}

// The real caches, against an https peer on loopback that public-looking names
// are mapped to.
TEST_F(MotionArtworkCommandsTest, TheCachesKeepDownloadedCopiesAndFallBackToTheUrl) {
    const auto served = tmp.path() / "served";
    fs::create_directories(served);
    fs::copy_file(testsrc_mp4(), served / "m.mp4");
    // The certificate has to carry the public-looking name, since that is the host in the
    // addresses the plug-in hands out.
    auto certs = make_test_certificates(tmp.path() / "tls", {"cdn.example.com"});
    ASSERT_TRUE(certs) << "openssl could not make the test certificates";
    PythonHttpsPeer peer(served, *certs);
    ASSERT_NE(peer.port(), 0);
    const auto port = std::to_string(peer.port());
    http::TestNetwork network;
    // An entry reads host:port:address, so the name leads to the local peer on this one port. The
    // peer's address is loopback, which therefore has to be allowed as well.
    network.resolve.push_back("cdn.example.com:" + port + ":127.0.0.1");
    network.allow_loopback = true;
    network.ca_file = certs->ca.string();
    http::ScopedTestNetwork seam(network);
    // Asks the peer how many requests it has seen, through a client of its own and by address. The
    // peer does not count these questions, or the plus one below would not hold. A failed question
    // gives -1, and two failures in a row cannot satisfy that comparison either.
    const auto requests_seen = [&] {
        http::ClientOptions options;
        options.ca_file = certs->ca.string();
        auto got = http::Client::create(options)->fetch(
            http::Request{"GET", "https://127.0.0.1:" + port + "/requests", {}, {}}, 64);
        return got ? std::stoi(got->body) : -1;
    };

    const std::string origin = "https://cdn.example.com:" + port;
    host->add("larkspin:metadata/v1", "meta", Behaviour::Answer, album_info((origin + "/file/m.mp4").c_str()));
    host->add("larkspin:canvas/v1", "canvas", Behaviour::Answer, json_text(origin + "/status/404"));
    // Both caches are switched on in the app database before the first lookup.
    ASSERT_TRUE(library::motion_artwork::set_cache_enabled(state->app_pool(), true));
    ASSERT_TRUE(library::canvas::set_cache_enabled(state->app_pool(), true));

    const int before = requests_seen();
    const auto first = h.call("fetch_album_motion_artwork", fetch_args(false));
    // The cached file is named by a key made from the full address, port included, so the path can
    // be worked out before looking at the disk.
    const auto cached = state->paths().motion_cache_dir() / (motion_cache::cache_key(origin + "/file/m.mp4") + ".mp4");
    const std::string local = R"({"squareUrl":)" + json_text(cached.string()) + R"(,"tallUrl":null,"pluginId":"meta"})";
    EXPECT_TRUE(Succeeds(first, local));
    EXPECT_EQ(fs::file_size(cached), fs::file_size(testsrc_mp4()));
    EXPECT_TRUE(Succeeds(h.call("fetch_album_motion_artwork", fetch_args(false)), local));
    EXPECT_EQ(requests_seen(), before + 1);  // one download for both lookups

    EXPECT_TRUE(Succeeds(h.call("fetch_track_canvas", R"({"artist":"Ann","title":"Song"})"),
                         R"({"url":)" + json_text(origin + "/status/404") + R"(,"pluginId":"canvas"})"));
    // The canvas address answers 404: the track still gets the remote address, and no file may
    // stay behind in the cache folder.
    EXPECT_EQ(motion_cache::dir_stats(state->paths().canvas_cache_dir()).video_count, 0U);
}

}  // namespace
}  // namespace larkspin::test
