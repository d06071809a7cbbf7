// The share walk over a transport whose answers the test decides: how a
// listing's entries are sorted, how a level lists its folders (never more than
// four at once, taken as they finish), which failures only skip a folder, and
// how a folder's cover is chosen.
#include "app/scan/share_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "app/netlib/live_source.hpp"
#include "support/fake_network_backend.hpp"

namespace larkspin::netlib_scan {
namespace {

using netlib::RemoteEntry;
using netlib::NetError;
using Entries = std::vector<RemoteEntry>;

// Tests spell out a size or time only where it is checked or compared; other files get 10 bytes
// and time 5. The last field is what tells a folder from a file.
RemoteEntry file(std::string name, std::uint64_t size = 10, std::int64_t modified = 5) {
    return {std::move(name), size, modified, false};
}
RemoteEntry dir(std::string name) { return {std::move(name), 0, 0, true}; }

// The fixture and the source share one backend, so a test can set on_list or on_stat after SetUp
// and the walk still meets that answer. GoogleTest builds a new fixture for each test, so tracks,
// covers and unreadable parts start empty.
struct ShareWalkTest : ::testing::Test {
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
    NetworkWalk walk;
    void SetUp() override {
        walk.source = std::make_shared<netlib::LiveNetworkSource>("nas", "NAS", backend);
        walk.source_id = "nas";
    }
};

TEST_F(ShareWalkTest, EntriesAreSortedIntoFoldersCoversAndTracks) {
    std::vector<std::string> next;
    // The results go into next and walk, which the second call below fills further.
    take_entries("nas", "Rock",
                 {dir("Live"), dir("#recycle"), dir("#Recycle"), dir("@eaDir"), dir(".larkspin"), file("a.FLAC", 7, 9),
                  file("b.wv"), file("c.ape"), file("d.dsf"), file("e.dff"), file("._a.flac"), file("cover.JPG", 3, 4),
                  file("._cover.jpg", 1, 1), file("notes.txt"), file("odd\\name.mp3"), file("f.opus"), file("g.mp4")},
                 next, walk);
    // Skipped folder names match by exact case: "#recycle" is dropped while "#Recycle" stays. The
    // kept folders hold their listed order.
    EXPECT_EQ(next, (std::vector<std::string>{"Rock/Live", "Rock/#Recycle"}));
    // Extensions match in any case, so a.FLAC is taken. The .wv, .ape, .dsf and .dff files are
    // not, nor is a name holding a backslash.
    EXPECT_EQ(walk.tracks,
              (std::vector<std::string>{"lsnet://nas/Rock/a.FLAC", "lsnet://nas/Rock/f.opus", "lsnet://nas/Rock/g.mp4"}));
    // Facts are keyed by the full track address, while covers are keyed by the folder's path
    // inside the share.
    EXPECT_EQ(walk.facts.at("lsnet://nas/Rock/a.FLAC").size, 7u);
    EXPECT_EQ(walk.facts.at("lsnet://nas/Rock/a.FLAC").modified_ms, 9);
    // Images are kept whatever their names; the "._" rule is for audio.
    EXPECT_EQ(walk.covers.at("Rock"), (std::vector<CoverFile>{{"cover.JPG", 3, 4}, {"._cover.jpg", 1, 1}}));

    // In the root the child paths have no leading "/".
    take_entries("nas", "", {dir("Jazz"), file("x.mp3")}, next, walk);
    // Only the last element is checked because next still holds the two folders from Rock.
    EXPECT_EQ(next.back(), "Jazz");
    EXPECT_EQ(walk.tracks.back(), "lsnet://nas/x.mp3");
}

TEST_F(ShareWalkTest, ALevelListsAtMostFourFoldersAtOnceAndTakesThemAsTheyFinish) {
    // The walk calls on_list from several threads, so both counters need the lock.
    std::mutex mutex;
    int open = 0;
    int most = 0;
    backend->on_list = [&](std::string_view folder) -> netlib::NetResult<Entries> {
        {
            std::lock_guard lock(mutex);
            // The call counts itself before comparing, so most ends as the peak number of open
            // listings.
            most = std::max(most, ++open);
        }
        // The first folder answers last.
        std::this_thread::sleep_for(std::chrono::milliseconds(folder == "f0" ? 150 : 20));
        {
            // The lock is not held during the sleep; if it were, the calls would run one by one
            // and most would stay at 1.
            std::lock_guard lock(mutex);
            --open;
        }
        return Entries{file(std::string(folder) + ".mp3")};
    };
    std::vector<std::string> level;
    for (int i = 0; i < 10; ++i) level.push_back("f" + std::to_string(i));
    std::vector<std::string> next;
    auto done = walk_level(level, walk, next, true, nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, LevelOutcome::Done);
    EXPECT_EQ(walk.tracks.size(), 10u);
    EXPECT_LE(most, 4);
    // Without this lower bound, a walk that lists one folder at a time would pass too.
    EXPECT_GE(most, 2);
    // While f0 sleeps 150 ms, the other nine pass through the three remaining places in about 3 x
    // 20 = 60 ms, so f0 should not come first.
    EXPECT_NE(walk.tracks.front(), "lsnet://nas/f0/f0.mp3") << "results are taken in the order they finish";
}

TEST_F(ShareWalkTest, OnlyAMissingOrRefusedFolderBelowTheStartIsSkipped) {
    backend->on_list = [](std::string_view folder) -> netlib::NetResult<Entries> {
        if (folder == "gone") return tl::unexpected(NetError::not_found());
        if (folder == "locked") return tl::unexpected(NetError::auth("no"));
        if (folder == "odd") return tl::unexpected(NetError::protocol("odd answer"));
        return Entries{file("a.mp3")};
    };
    std::vector<std::string> next;
    // The fourth argument says whether this level is the start of the walk. With false, a missing
    // or refused folder is recorded in walk.unreadable and the call still succeeds.
    auto skipped = walk_level({"gone", "locked", "ok"}, walk, next, false, nullptr);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(walk.tracks, std::vector<std::string>{"lsnet://nas/ok/a.mp3"});
    // Each skipped folder keeps the server's reason, for the scan to name it by.
    std::vector<std::string> unreadable;
    for (const auto& part : walk.unreadable) unreadable.push_back(part.path.string() + ": " + part.reason);
    // Folders are taken as they finish, so their order here can vary between runs.
    std::sort(unreadable.begin(), unreadable.end());
    EXPECT_EQ(unreadable,
              (std::vector<std::string>{"lsnet://nas/gone: not found", "lsnet://nas/locked: access refused: no"}));

    // The same "not found" answer fails the whole call when the folder is the start.
    auto start_missing = walk_level({"gone"}, walk, next, true, nullptr);
    ASSERT_FALSE(start_missing);
    EXPECT_EQ(start_missing.error().kind, NetError::Kind::NotFound);
    // A protocol error is not skipped even below the start; it comes back as the call's error.
    auto other = walk_level({"odd"}, walk, next, false, nullptr);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().text, "odd answer");
}

TEST_F(ShareWalkTest, TheCoverIsThePreferredNameWithinTheSizeLimit) {
    walk.covers["A"] = {{"Folder.png", 5, 1}, {"cover.jpg", 6, 2}};
    walk.covers["B"] = {{"cover.jpg", 40ull * 1024 * 1024, 1}};
    // The name is chosen first and its size checked after, so the empty cover.jpg is not replaced
    // by front.png.
    walk.covers["C"] = {{"cover.jpg", 0, 1}, {"front.png", 3, 1}};
    // An image without a preferred name is not used, even as the only one in its folder.
    walk.covers["D"] = {{"scan01.jpg", 3, 1}};
    // A share may hold names that differ only in case: the later listed one is chosen.
    walk.covers["E"] = {{"Cover.JPG", 4, 1}, {"cover.jpg", 7, 2}};
    EXPECT_EQ(folder_cover_entry(walk, "A"), (CoverFile{"cover.jpg", 6, 2}));
    EXPECT_EQ(folder_cover_entry(walk, "B"), std::nullopt);
    EXPECT_EQ(folder_cover_entry(walk, "C"), std::nullopt) << "the chosen image is empty";
    EXPECT_EQ(folder_cover_entry(walk, "D"), std::nullopt);
    EXPECT_EQ(folder_cover_entry(walk, "E"), (CoverFile{"cover.jpg", 7, 2}));
    // The folder is taken from the track's address, here "A". An address under another source id
    // finds nothing, though the folder name is the same.
    EXPECT_EQ(track_folder_cover(walk, "lsnet://nas/A/t.flac"), (CoverFile{"cover.jpg", 6, 2}));
    EXPECT_EQ(track_folder_cover(walk, "lsnet://other/A/t.flac"), std::nullopt);
}

TEST_F(ShareWalkTest, ACoverThatChangedSinceTheWalkIsNotLoaded) {
    walk.covers["A"] = {{"cover.jpg", 6, 2}};
    // The server now reports 7 bytes and time 5, where the walk noted 6 and 2.
    backend->on_stat = [](std::string_view) { return netlib::NetResult<RemoteEntry>(file("cover.jpg", 7)); };
    EXPECT_EQ(load_folder_cover(walk, "A", std::filesystem::temp_directory_path()), std::nullopt);
    // The difference is found from the stat answer alone, before a read is made.
    EXPECT_EQ(backend->reads.load(), 0);
}

}  // namespace
}  // namespace larkspin::netlib_scan
