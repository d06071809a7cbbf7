// What the interface is told about the external-files queue and the entries of
// the companion server's queue, key by key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/queue/detached/episode_home.hpp"
#include "app/queue/detached/queue_view.hpp"
#include "app/queue/detached/remote_queue_track.hpp"
#include "app/remote/remote_client.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::queue {
namespace {

// Builds queue records in memory and compares their JSON text or their fields exactly, so a
// changed key name, key order or null shows up here. External files and remote entries are written
// with the same six keys, and a value that is absent is written as null instead of being left out.
// The later cases read the current entry out of a session and take a server scope from a client.
TEST(DetachedRecords, TheExternalQueueIsWrittenWithPathsAndStems) {
    // The title drops only the last extension, so a.b.flac gives a.b. A leading dot begins a name
    // and not an extension, and the root has no file name, which leaves its title empty.
    const DetachedState<std::filesystem::path> state{{"/music/a.b.flac", "/music/.hidden", "/"}, 1};
    const auto view = external_queue_view(state);
    ASSERT_TRUE(view);
    EXPECT_EQ(wire::to_json(*view),
              R"({"entries":[)"
              R"({"id":"/music/a.b.flac","title":"a.b","artist":null,"artist_id":null,"artwork_hash":null,"duration_ms":null},)"
              R"({"id":"/music/.hidden","title":".hidden","artist":null,"artist_id":null,"artwork_hash":null,"duration_ms":null},)"
              R"({"id":"/","title":"","artist":null,"artist_id":null,"artwork_hash":null,"duration_ms":null}],)"
              R"("index":1})");
}

TEST(DetachedRecords, NoExternalQueueIsNull) {
    EXPECT_EQ(wire::to_json(external_queue_view(std::nullopt)), "null");
}

TEST(DetachedRecords, APathThatIsNotUtf8IsWrittenAsValidText) {
    // The byte E9 opens a three-byte UTF-8 sequence that the dot cannot continue. It is replaced
    // by U+FFFD, the bytes EF BF BD, so the id written here no longer has the path's exact bytes.
    const auto entry = external_file_entry(std::filesystem::path(std::string("/music/caf\xE9.mp3")));
    EXPECT_TRUE(wire::to_json(entry).starts_with("{\"id\":\"/music/caf\xEF\xBF\xBD.mp3\",\"title\":\"caf\xEF\xBF\xBD\","))
        << wire::to_json(entry);
}

TEST(DetachedRecords, ARemoteEntryKeepsItsFieldOrder) {
    const RemoteQueueTrack track{"t1", "Song", std::nullopt, "ar9", "ab12", 1500};
    EXPECT_EQ(wire::to_json(track),
              R"({"id":"t1","title":"Song","artist":null,"artist_id":"ar9","artwork_hash":"ab12","duration_ms":1500})");
}

TEST(DetachedRecords, RemoteDetailsNameTheCurrentEntry) {
    DetachedSession<RemoteQueueTrack> s;
    EXPECT_EQ(current_details(s), RemoteCurrentDetails{});
    s.install({RemoteQueueTrack{"t1", {}, {}, {}, "h1", 10}, RemoteQueueTrack{"t2", {}, {}, {}, std::nullopt, {}}}, 1);
    EXPECT_EQ(current_details(s), (RemoteCurrentDetails{true, RemoteCurrentDetails::Entry{"t2", std::nullopt, std::nullopt}}));
    // An installed but empty list keeps the flag true and has no entry, which tells it apart from
    // the session above where nothing was installed.
    s.install({}, 0);
    EXPECT_EQ(current_details(s), (RemoteCurrentDetails{true, std::nullopt}));
}

// An episode from the server plays under the client's address and account with
// the profile; a client bound without an account gives no scope.
TEST(DetachedRecords, AServerEpisodesScopeComesFromTheClientsAccount) {
    remote::binding::RemoteBinding bound{"http://127.0.0.1:9"};
    bound.account_id = "acct-1";
    const auto client = remote::RemoteClient::create(bound, {"a", "r", std::nullopt, std::nullopt});
    ASSERT_TRUE(client);
    EXPECT_EQ(ServerEpisodeRef::from_episode(*client, 7),
              (remote::podcasts::ServerScope{client->base_address(), "acct-1", 7}));

    const auto bare = remote::RemoteClient::create({"http://127.0.0.1:9"}, {"a", "r", std::nullopt, std::nullopt});
    ASSERT_TRUE(bare);
    EXPECT_EQ(ServerEpisodeRef::from_episode(*bare, 7), std::nullopt);
}

}  // namespace
}  // namespace larkspin::queue
