// The cover fill of an applied release against a loopback Cover Art Archive: the
// release's image, else its group's, stored under its BLAKE3 name and linked to
// an album that still has no cover.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/enrichment/cover_fill.hpp"
#include "app/preferences/offline.hpp"
#include "core/enrichment/album_store.hpp"
#include "support/enrichment_store.hpp"
#include "support/image_files.hpp"
#include "support/metadata_peer.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::enrichment::engine {
namespace {

constexpr std::string_view kRelease = "cccccccc-0000-4000-8000-000000000003";
constexpr std::string_view kGroup = "dddddddd-0000-4000-8000-000000000004";

// Starts each test with an applied match already stored for the album, a loopback server and two
// image files; the tests then call fill_album_cover and read the result from the database.
class CoverFillTest : public fixture::StoreTest {
protected:
    void SetUp() override {
        fixture::StoreTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the rest would run on a half-made store.
        if (HasFatalFailure()) return;
        app.state = std::make_shared<framework::ManagedState>();
        app.state->manage(state);
        ASSERT_TRUE(larkspin::test::draw_image(jpeg, "color=c=red:s=64x64"));
        // Begins with a GIF signature, but GIF is not a kept format, so the fill has to treat it
        // as no usable cover.
        std::ofstream(gif, std::ios::binary) << "GIF89a not a kept format";
        // Creates the musicbrainz_album row whose cover columns the tests reset and read.
        ASSERT_TRUE(on_db([](db::SqliteConnection& conn) {
            return engine::store_album_match(conn, fixture::kAlbum, DecisionStatus::Applied, 0.9, candidate(), {}, 1);
        }));
    }
    // The offline switch belongs to no object and outlives the test, so it is reset here even when
    // a test stops halfway.
    void TearDown() override { offline::set_offline(false); }

    // The name becomes the first part of each request path. That gives every case its own answers
    // and lets asked() pick out its requests, though all cases share one server.
    metadata::coverartarchive::CoverArtArchiveClient archive(const std::string& name) {
        metadata::coverartarchive::CoverArtArchiveConfig config;
        config.archive_root = peer.base() + "/" + name;
        // A zero interval keeps the tests from waiting between requests.
        config.throttle = std::make_shared<larkspin::musicbrainz::MusicbrainzThrottle>(std::chrono::nanoseconds(0));
        config.is_offline = [] { return offline::is_offline(); };
        return metadata::coverartarchive::CoverArtArchiveClient(std::move(config));
    }

    // The archive paths the case asked for, without the case's prefix.
    std::vector<std::string> asked(const std::string& name) {
        std::vector<std::string> out;
        // Cuts "GET /" (5 characters) and the name: for "gif" the first 8 go and "/release/..."
        // remains. The slash after the name keeps a longer name with the same beginning from
        // matching.
        for (const auto& line : peer.request_lines())
            if (line.starts_with("GET /" + name + "/")) out.push_back(line.substr(5 + name.size()));
        return out;
    }

    framework::AppHandle app;
    larkspin::test::TempDir peer_dir;
    // Has to stay below peer_dir: members are initialised in order of declaration, and the server
    // is given that directory's path.
    larkspin::test::MetadataPeer peer{peer_dir.path()};
    std::filesystem::path jpeg = tmp.path() / "cover.jpg";
    std::filesystem::path gif = tmp.path() / "cover.gif";
};

TEST_F(CoverFillTest, SourcesAndOutcomes) {
    struct Case {
        const char* name;
        bool claim;
        bool group;
        const char* release_answer;  // plan entry for the release, "" for none
        const char* group_answer;
        std::vector<std::string> asked;
        const char* cover;  // "jpg": linked to the fetched JPEG; "none"
        const char* has_front_cover;
        const char* error;
    };
    const std::string release_path = "/release/" + std::string(kRelease) + "/front-500";
    const std::string group_path = "/release-group/" + std::string(kGroup) + "/front-500";
    // Case stores plain pointers into these strings, so they must outlive the table.
    const std::string jpg = R"({"fixture": ")" + jpeg.string() + "\"}";
    const std::string gf = R"({"fixture": ")" + gif.string() + "\"}";
    // A 404 for the claimed release clears has_front_cover and is no error. An unusable image
    // moves on to the group, but a 503 ends the fill with an error, without asking the group and
    // with the flag kept.
    const Case cases[] = {
        {"noclaim", false, false, "", "", {}, "none", "1", ""},
        {"gone", true, false, R"({"status": 404})", "", {release_path}, "none", "0", ""},
        {"gif", true, true, gf.c_str(), jpg.c_str(), {release_path, group_path}, "jpg", "1", ""},
        {"grouponly", false, true, "", jpg.c_str(), {group_path}, "jpg", "1", ""},
        {"busy", true, true, R"({"status": 503})", jpg.c_str(), {release_path}, "none", "1",
         "cover art archive: the provider answered HTTP 503"},
    };
    for (const auto& c : cases) {
        // The cases share one album, so the previous cover is unlinked first. The flag goes back
        // to 1 so that the 0 expected for "gone" is a real change.
        put("UPDATE album SET artwork_id = NULL, artwork_source = NULL");
        put("UPDATE musicbrainz_album SET has_front_cover = 1, filled_cover = 0");
        std::string plan = "{";
        if (*c.release_answer) plan += "\"/" + std::string(c.name) + release_path + "\": [" + c.release_answer + "]";
        if (*c.group_answer)
            plan += std::string(plan.size() > 1 ? ", " : "") + "\"/" + c.name + group_path + "\": [" + c.group_answer + "]";
        peer.plan(plan + "}");
        const auto done = fill_album_cover(EngineContext::for_command(app, profile_id), archive(c.name), fixture::kAlbum,
                                           kRelease, c.group ? std::optional<std::string>(kGroup) : std::nullopt,
                                           c.claim, artwork_dir());
        EXPECT_EQ(done ? "" : done.error().to_string(), c.error) << c.name;
        // The value is true only when a cover was linked; a success without one, as in "gone",
        // holds false.
        EXPECT_EQ(done && *done, std::string_view(c.cover) == "jpg") << c.name;
        EXPECT_EQ(asked(c.name), c.asked) << c.name;
        EXPECT_EQ(scalar("SELECT has_front_cover FROM musicbrainz_album"), c.has_front_cover) << c.name;
        if (std::string_view(c.cover) == "none") {
            EXPECT_EQ(scalar("SELECT ifnull(artwork_id, 'none') FROM album WHERE id = 1"), "none") << c.name;
            continue;
        }
        // The expected name comes from the b3sum tool and not from the code under test. A 32-byte
        // BLAKE3 hash is 64 hex digits.
        const std::string hash =
            larkspin::test::tool_output({"b3sum", "--no-names", jpeg.string()}).substr(0, 64);
        EXPECT_EQ(scalar("SELECT w.hash || '.' || w.format || ' ' || a.artwork_source || ' ' || m.filled_cover"
                         " FROM album a JOIN artwork w ON w.id = a.artwork_id JOIN musicbrainz_album m"
                         " ON m.album_id = a.id WHERE a.id = 1"),
                  hash + ".jpg coverartarchive 1")
            << c.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(artwork_dir() / (hash + ".jpg"))) << c.name;
    }
}

TEST_F(CoverFillTest, OfflineAndACoverThatCameMeanwhile) {
    const std::string plan = R"({"/late/release/)" + std::string(kRelease) + R"(/front-500": [{"fixture": ")" +
                             jpeg.string() + R"("}]})";
    peer.plan(plan);
    offline::set_offline(true);
    // Being offline counts as success, with no request sent.
    ASSERT_TRUE(fill_album_cover(EngineContext::for_command(app, profile_id), archive("late"), fixture::kAlbum,
                                 kRelease, std::nullopt, true, artwork_dir()));
    EXPECT_TRUE(peer.request_lines().empty());
    offline::set_offline(false);
    put("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (9, 'mine', 'png', 'folder', 1)");
    put("UPDATE album SET artwork_id = 9, artwork_source = 'folder'");
    // This time the image is fetched and its file written, but the album got a folder cover in the
    // meantime, which must stay linked.
    ASSERT_TRUE(fill_album_cover(EngineContext::for_command(app, profile_id), archive("late"), fixture::kAlbum,
                                 kRelease, std::nullopt, true, artwork_dir()));
    EXPECT_EQ(scalar("SELECT artwork_id || artwork_source FROM album WHERE id = 1"), "9folder");
    EXPECT_EQ(scalar("SELECT filled_cover FROM musicbrainz_album"), "0");
    // The one file is from the second call; artwork row 9 was inserted without a file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(artwork_dir()), {}), 1) << "the file stays cached";
}

// The content-named store: missing parents made, a second store of the same
// image leaves the file alone, a damaged copy of another size is replaced.
TEST(CoverWrite, StoresOnceUnderTheLowerCaseContentName) {
    larkspin::test::TempDir tmp;
    const auto folder = tmp.path() / "a" / "b";
    // The length is explicit: 8 signature bytes and 21 of text make 29, and the 30th is the
    // literal's terminating zero, so the data also contains a zero byte.
    const std::string png("\x89PNG\r\n\x1a\n not really a picture", 30);
    // The temporary stream closes at the end of the statement, so b3sum below reads the complete
    // file.
    std::ofstream(tmp.path() / "image", std::ios::binary) << png;
    const std::string want_hash =
        larkspin::test::tool_output({"b3sum", "--no-names", (tmp.path() / "image").string()}).substr(0, 64);
    auto first = write_cover_file(folder, png, "png");
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(first->hash, want_hash);
    EXPECT_EQ(first->path, folder / (want_hash + ".png"));
    EXPECT_EQ(first->path.filename().string().size(), 64u + 4u);
    EXPECT_EQ(first->hash.find_first_not_of("0123456789abcdef"), std::string::npos);

    const auto stored_at = std::filesystem::last_write_time(first->path);
    // Moves the time back an hour, so that a rewrite would show even on a file system with coarse
    // timestamps.
    std::filesystem::last_write_time(first->path, stored_at - std::chrono::hours(1));
    auto again = write_cover_file(folder, png, "png");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, first->path);
    EXPECT_EQ(std::filesystem::last_write_time(first->path), stored_at - std::chrono::hours(1)) << "left untouched";

    // Leaves 5 bytes under the right name; the next store must notice the wrong size and write all
    // 30 again.
    std::ofstream(first->path, std::ios::binary | std::ios::trunc) << "short";
    ASSERT_TRUE(write_cover_file(folder, png, "png"));
    EXPECT_EQ(std::filesystem::file_size(first->path), png.size());
}

}  // namespace
}  // namespace larkspin::enrichment::engine
