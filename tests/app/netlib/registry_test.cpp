// The source registry as the reload fills it from a real profile database, its
// look-ups, and what the rest of the program asks of it about network tracks.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/reload.hpp"
#include "app/netlib/source_changes.hpp"
#include "app/netlib/store.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/netlib/cache.hpp"
#include "support/network_source_profile.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// A row in the database and an entry in the registry are separate here: a test stores or deletes
// rows first and then calls reload_sources to bring the registry in line with them.
class SourceRegistryTest : public test::NetworkSourceProfileTest {
protected:
    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        // No server exists here: keep the checks that follow a reload from running.
        offline::set_offline(true);
        // The listener captures this, so it must be gone before the fixture is. It counts calls
        // and ignores which kind of change it is told of.
        netlib::set_sources_changed_listener([this](netlib::SourcesChange) { ++changes; });
    }
    // The listener and the offline flag are set through free functions and would outlast the
    // fixture, so both are put back by hand. The listener goes first: nothing that happens during
    // the rest of the teardown can then reach the counter through a dying object.
    void TearDown() override {
        netlib::set_sources_changed_listener({});
        offline::set_offline(false);
        NetworkSourceProfileTest::TearDown();
    }
    // An ASSERT inside a helper ends only the helper. After a failed insert the test is marked as
    // failed but its body runs on, so a later check may fail merely as a consequence.
    void store_source(const std::string& uuid, const std::string& name, const std::string& share) {
        netlib::NetworkSource s{uuid, "smb", name, "127.0.0.1:1", share};
        ASSERT_TRUE(netlib::store::insert(*state->profile_pool()->pool, *seal, s));
    }
    // The path that a reload registers the sources under, and so the key that get_for_database has
    // to be given.
    fs::path database() { return (*state->profile_pool())->database_path(); }

    // Atomic, so that a notification from another thread than the test's would still be counted
    // without a data race.
    std::atomic<int> changes{0};
};

TEST_F(SourceRegistryTest, AReloadRegistersEveryUsableRowUnderItsDatabaseAndCacheFolder) {
    // A reload over an empty table is a full reload: it succeeds, makes the cache folder known and
    // notifies the listener once, although there is no source to register.
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    EXPECT_TRUE(netlib::sources::all().empty());
    EXPECT_EQ(netlib::sources::network_cache_dir(), state->paths().profile_cache_dir(profile_id) / "network-audio");
    EXPECT_EQ(changes.load(), 1);

    store_source("aaaa-1", "NAS", "music");
    store_source("bbbb-2", "Broken", "a/b");  // its transport refuses the share
    sqlite("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('network.cache_max_gb', '0', 'int', 0);");
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    // Two rows are stored but one is registered. An unusable row is left out by itself and fails
    // neither the reload nor its neighbour.
    ASSERT_EQ(netlib::sources::all().size(), 1u);
    const auto nas = netlib::sources::get("aaaa-1");
    ASSERT_TRUE(nas);
    EXPECT_EQ(nas->name(), "NAS");
    // No check has reached for the server, so the source has neither a good nor a bad state yet.
    EXPECT_EQ(nas->state(), netlib::SourceState::Unknown);
    EXPECT_FALSE(netlib::sources::get("bbbb-2"));
    // The setting '0' is raised to the smallest limit of 1 GiB, and 1 * 1024 * 1024 * 1024 =
    // 1073741824 bytes.
    EXPECT_EQ(netlib::sources::cache_max_bytes(), 1073741824u);
    // The database path is part of the question: the right path yields the very object that get
    // returned, while the same uuid under another path yields nothing.
    EXPECT_EQ(netlib::sources::get_for_database(database(), "aaaa-1"), nas);
    EXPECT_FALSE(netlib::sources::get_for_database(tmp.path() / "other.db", "aaaa-1"));
    const auto settings = netlib::sources::cache_settings(*nas);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->limit_bytes, 1073741824u);

    // A reload replaces every object: the old one stays usable by its holder
    // but no longer writes into the cache.
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    // nas still holds the old object, so the new one cannot have been placed at the same address
    // and the comparison does tell the two apart.
    EXPECT_NE(netlib::sources::get("aaaa-1"), nas);
    EXPECT_FALSE(netlib::sources::cache_settings(*nas));
}

TEST_F(SourceRegistryTest, AReloadForAProfileNoLongerReservedChangesNothing) {
    store_source("aaaa-1", "NAS", "music");
    // The reload works for profile_id while another id is reserved. It reports success but
    // installs nothing, which the missing cache folder shows as well as the empty list.
    netlib::sources::set_active_profile(profile_id + 1);
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    EXPECT_TRUE(netlib::sources::all().empty());
    EXPECT_FALSE(netlib::sources::network_cache_dir());
    // With no profile reserved at all the outcome is the same: no reservation does not mean that
    // any profile may be installed.
    netlib::sources::set_active_profile(std::nullopt);
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    EXPECT_TRUE(netlib::sources::all().empty());
}

TEST_F(SourceRegistryTest, DisplayPathsNameRegisteredSources) {
    store_source("aaaa-1", "Music on NAS", "music");
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    // Only the uuid is replaced by the source's name; the path behind it is kept. A bare source
    // address therefore becomes the name alone, with no slash after it.
    EXPECT_EQ(netlib_uri::display_path("lsnet://aaaa-1/Rock/a.flac"), "Music on NAS/Rock/a.flac");
    EXPECT_EQ(netlib_uri::display_path("lsnet://aaaa-1"), "Music on NAS");
    EXPECT_EQ(netlib_uri::display_path("lsnet://zzzz-9/Rock/a.flac"), "?/Rock/a.flac");
    EXPECT_EQ(netlib_uri::display_path("/home/ann/a.flac"), "/home/ann/a.flac");
    // The byte FF cannot occur in UTF-8. It is shown as the replacement character U+FFFD, whose
    // three bytes are EF BF BD, so the result is valid text even for a local path.
    EXPECT_EQ(netlib_uri::display_path("/home/ann/\xff.flac"), "/home/ann/\xEF\xBF\xBD.flac");
    // Once the source is gone its tracks no longer name it.
    put("DELETE FROM network_source");
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    EXPECT_EQ(netlib_uri::display_path("lsnet://aaaa-1/Rock/a.flac"), "?/Rock/a.flac");
}

TEST_F(SourceRegistryTest, ANetworkTrackIsLocallyReadableOnlyFromAFinishedCopy) {
    const std::string uri = "lsnet://aaaa-1/Rock/a.flac";
    // A plain path is accepted as it is, although the test never creates this file: the question
    // of a finished copy concerns network addresses only.
    EXPECT_TRUE(netlib::cached_local_file("/nowhere/a.flac"));
    EXPECT_FALSE(netlib::cached_local_file(uri));  // no cache folder known yet
    store_source("aaaa-1", "NAS", "music");
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    EXPECT_FALSE(netlib::cached_local_file(uri));
    const auto folder = *netlib::sources::network_cache_dir();
    fs::create_directories(folder);
    // What makes the file a copy of this track is its name, derived from the address; its content
    // is no real audio. The temporary stream is closed at the end of the statement, so the file is
    // complete before the next look-up.
    std::ofstream(folder / *netlib::cache::cache_name(uri)) << "flac";
    EXPECT_TRUE(netlib::cached_local_file(uri));
}

TEST_F(SourceRegistryTest, AFailedOpenOfATrackOfALostSourceSaysSo) {
    store_source("aaaa-1", "NAS", "music");
    ASSERT_TRUE(netlib::reload_sources(*state, *seal));
    const std::string uri = "lsnet://aaaa-1/a.flac";
    // Offline mode: whatever the state.
    EXPECT_EQ(netlib::explain_open_failure(uri, "no such file"), "network source unreachable: no such file");
    offline::set_offline(false);
    // Online again, the source is still in the state Unknown. That does not count as unreachable,
    // so the error text passes through unchanged.
    EXPECT_EQ(netlib::explain_open_failure(uri, "no such file"), "no such file");
    // The state is set by hand because no server is there to refuse a login. The registry hands
    // out the shared object, so explain_open_failure sees the change without a reload.
    netlib::sources::get("aaaa-1")->set_state(netlib::SourceState::AuthFailed, "denied");
    EXPECT_EQ(netlib::explain_open_failure(uri, "no such file"), "network source unreachable: no such file");
    // A uuid that is not registered has no state to blame, so its error stays as it was, just like
    // that of a local path.
    EXPECT_EQ(netlib::explain_open_failure("lsnet://other/a.flac", "x"), "x");
    EXPECT_EQ(netlib::explain_open_failure("/local/a.flac", "x"), "x");
    offline::set_offline(true);
}

}  // namespace
}  // namespace larkspin
