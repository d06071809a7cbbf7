// The sweep of the active profile's download folder against its real database.
#include "app/podcast/sweep_profile.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/podcast/episode_files.hpp"
#include "app/podcast/store.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "support/active_profile.hpp"

namespace larkspin::podcast::downloads {
namespace {

namespace fs = std::filesystem;

class SweepProfileTest : public test::ActiveProfileTest {
protected:
    // Dereferences twice without a check, so call it only while the profile's pool is open.
    db::Pool& pool() { return **state->profile_pool(); }
    fs::path folder() const { return state->paths().podcast_downloads_dir(profile_id); }

    // Inserts one channel and n feed items through the store's own upserts and returns the episode
    // ids in ascending order. The keys k0, k1 and so on differ, so the items do not fall together
    // into one episode.
    std::vector<std::int64_t> episodes(int n) {
        auto channel = pool().with_connection([&](db::SqliteConnection& conn) {
            return store::upsert_channel(conn, keys::feed_key("https://h.example/f"), "https://h.example/f",
                                         store::ChannelFields{"Show"}, 1, 1, 1);
        });
        std::vector<feed::FeedItem> items;
        for (int i = 0; i < n; ++i) {
            feed::FeedItem item;
            item.key = "k" + std::to_string(i);
            item.title = "t" + std::to_string(i);
            item.enclosure_url = "https://h.example/" + item.key + ".mp3";
            items.push_back(item);
        }
        EXPECT_TRUE(pool().with_connection(
            [&](db::SqliteConnection& conn) { return store::upsert_episodes(conn, *channel, items, 10); }));
        // Bound to a name: a range-for over `*list_episodes(...)` would outlive the temporary it dereferences.
        const auto listed = store::list_episodes(pool(), *channel, 100, 0);
        EXPECT_TRUE(listed);
        std::vector<std::int64_t> ids;
        // EXPECT_TRUE records a failure but lets the function run on, so this guard keeps a failed
        // listing from being dereferenced.
        if (listed) {
            for (const auto& row : *listed) ids.push_back(row.id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(SweepProfileTest, PartialsOrphansAndRowsWithoutFile) {
    const auto ids = episodes(3);
    fs::create_directories(folder());
    const auto name = [](std::int64_t id, const char* ext) { return std::to_string(id) + "." + ext; };
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the sweep runs.
    std::ofstream(folder() / name(ids[0], "mp3")) << "kept";
    std::ofstream(folder() / name(ids[1], "part")) << "half";
    std::ofstream(folder() / "999.ogg") << "nobody's";
    put("UPDATE podcast_episode SET download_file = ?, download_size = 4 WHERE id = ?", name(ids[0], "mp3"), ids[0]);
    put("UPDATE podcast_episode SET download_file = ?, download_size = 4 WHERE id = ?", name(ids[2], "mp3"), ids[2]);

    // The second argument is null here, and ids[1]'s partial is then removed as left over.
    ASSERT_TRUE(sweep(*state, nullptr));
    EXPECT_TRUE(fs::exists(folder() / name(ids[0], "mp3")));
    EXPECT_FALSE(fs::exists(folder() / name(ids[1], "part")));
    EXPECT_FALSE(fs::exists(folder() / "999.ogg"));
    auto rows = store::all_downloads(pool());
    ASSERT_TRUE(rows);
    // Stops on a wrong count, since front() on an empty list is undefined.
    ASSERT_EQ(rows->size(), 1u);  // the row whose file had gone was forgotten
    EXPECT_EQ(rows->front().id, ids[0]);
}

}  // namespace
}  // namespace larkspin::podcast::downloads
