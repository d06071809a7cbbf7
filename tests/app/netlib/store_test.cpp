// The network-source store on a real profile database, read back with sqlite3:
// order, look-ups, sealed passwords, credentials changes, folders of a source and
// the cache limit setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/netlib/store.hpp"
#include "core/db/pool.hpp"
#include "support/network_source_profile.hpp"

namespace larkspin {
namespace {

using netlib::NetworkSource;
namespace store = netlib::store;

// Kind and endpoint are the same for each source made here, so tests that store several at once
// pass different shares: a location may occur only once in the table. Username and password stay
// unset.
NetworkSource smb_source(std::string uuid, std::string name, std::string share = "music") {
    NetworkSource s;
    s.uuid = std::move(uuid);
    s.kind = "smb";
    s.name = std::move(name);
    s.endpoint = "nas:445";
    s.share = std::move(share);
    return s;
}

class NetworkSourceStore : public test::NetworkSourceProfileTest {
protected:
    // Usable only once SetUp has run. The member keeps shared ownership, so the reference stays
    // valid for the whole test.
    db::Pool& pool() { return *pool_; }
    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        pool_ = state->profile_pool()->pool;
    }
    // The sqlite3 output ends in a newline, at which stoll simply stops. Without a matching row
    // the output has no number and stoll throws, which fails the test.
    std::int64_t id_of(const std::string& uuid) {
        return std::stoll(sqlite("SELECT id FROM network_source WHERE uuid = '" + uuid + "';"));
    }
    std::shared_ptr<db::Pool> pool_;
};

TEST_F(NetworkSourceStore, ListsByNameWithoutRegardToCase) {
    // No rows and no folders are a successful, empty answer and not an error.
    EXPECT_TRUE(store::list(pool(), *seal)->empty());
    EXPECT_TRUE(store::network_folders(pool(), "a")->empty());
    // Stored in another order than the expected one, so that a listing in order of insertion would
    // not pass.
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-1", "beta", "one")));
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-2", "Alpha", "two")));
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-3", "alpha 2", "three")));
    const auto listed = store::list(pool(), *seal);
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& s : *listed) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha 2", "beta"}));
}

TEST_F(NetworkSourceStore, FindsByExactLocation) {
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-1", "NAS")));
    const auto found = store::find_by_location(pool(), *seal, "smb", "nas:445", "music");
    // The result has two layers: the outer one tells whether the query worked, the inner one
    // whether a row matched. The two misses below are therefore successful queries with an empty
    // inside.
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->uuid, "u-1");
    EXPECT_FALSE(*store::find_by_location(pool(), *seal, "webdav", "nas:445", "music"));
    // The endpoint is compared with regard to case, so the same host in capitals is another
    // location.
    EXPECT_FALSE(*store::find_by_location(pool(), *seal, "smb", "NAS:445", "music"));
    // The same location twice breaks the table's uniqueness.
    const auto again = store::insert(pool(), *seal, smb_source("u-2", "other"));
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().to_string().starts_with("database error: ")) << again.error().to_string();
}

TEST_F(NetworkSourceStore, PasswordsAreSealedAtRestAndOpenWhenRead) {
    auto source = smb_source("u-1", "NAS");
    source.username = "ann";
    source.password = "pa55-w0rd";
    source.allow_plain_http = true;
    ASSERT_TRUE(store::insert(pool(), *seal, source));
    // Read with the sqlite3 tool instead of the store, which would open the value on the way and
    // hide how it is kept.
    const auto stored = sqlite("SELECT secret FROM network_source;");
    EXPECT_TRUE(stored.starts_with("sealed:v1:")) << stored;
    EXPECT_EQ(stored.find("pa55-w0rd"), std::string::npos);
    // The bound shows that the time is kept in milliseconds: a present-day time in seconds has
    // three digits fewer and would fall below it.
    EXPECT_EQ(sqlite("SELECT count(*) FROM network_source WHERE created_at > 1700000000000;"), "1\n");

    const auto read = store::get(pool(), *seal, id_of("u-1"));
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->username, "ann");
    EXPECT_EQ((*read)->password, "pa55-w0rd");
    EXPECT_TRUE((*read)->allow_plain_http);

    // Under another account's key the sealed value does not open: no password.
    credential_store::ValueSeal stranger(credential_store::CredentialStore::open_owner_only(tmp.path() / "other"));
    const auto foreign = store::get(pool(), stranger, id_of("u-1"));
    // A key that does not fit costs only the password. The row itself still reads, so the source
    // can be listed and given new credentials.
    ASSERT_TRUE(foreign && *foreign);
    EXPECT_FALSE((*foreign)->password);

    // Under a key kept where this session cannot read it (the keyring that keeps
    // it is not there) the password is not taken for none: the read says why.
    std::ofstream(tmp.path() / "keys" / credential_store::kSecretServiceMarkerFileName) << "";
    // Opened only after the marker file was written to the key folder. The seal of the fixture is
    // not used here, because the point is what a newly opened one finds there.
    credential_store::ValueSeal away(credential_store::CredentialStore::open_owner_only(tmp.path() / "keys"));
    const auto one = store::get(pool(), away, id_of("u-1"));
    ASSERT_FALSE(one);
    EXPECT_NE(one.error().to_string().find("does not offer"), std::string::npos) << one.error().to_string();
    // One password whose key is out of reach fails the whole list; no partial list is returned
    // that would pass the source off as one without a password.
    EXPECT_FALSE(store::list(pool(), away));
}

TEST_F(NetworkSourceStore, AClearPasswordOfAnOlderVersionReadsAsItStandsAndIsSealedByTheNextWrite) {
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-1", "NAS")));
    // Written past the store, which would have sealed the text. The flag is set to 2 to show below
    // that it reads as true without being exactly 1.
    sqlite("UPDATE network_source SET secret = 'old-clear', allow_plain_http = 2;");
    const auto id = id_of("u-1");
    const auto read = store::get(pool(), *seal, id);
    EXPECT_EQ((*read)->password, "old-clear");
    EXPECT_TRUE((*read)->allow_plain_http);

    // The password is the same text as before, yet it has to be written again: setting equal
    // credentials is what turns the clear value into a sealed one.
    ASSERT_TRUE(store::set_credentials(pool(), *seal, id, std::string("bob"), std::string("old-clear")));
    EXPECT_TRUE(sqlite("SELECT secret FROM network_source;").starts_with("sealed:v1:"));
    EXPECT_EQ((*store::get(pool(), *seal, id))->password, "old-clear");
    // Neither the file nor its write-ahead log keeps the old value.
    const auto db = (*state->profile_pool())->database_path().string();
    // grep -c prints the number of matching lines, so "0" means that the file was read and holds
    // no match. For a missing file it prints no count, so the log must exist too, which it does
    // only while the database is in use.
    for (const auto& file : {db, db + "-wal"}) EXPECT_EQ(test::tool_output({"grep", "-c", "old-clear", file}), "0\n") << file;
}

// A row is read column by column by name: a value of another storage type in any
// of them fails the read with the database's error naming that column, instead
// of being taken as 0, an empty text or the bytes of a blob.
TEST_F(NetworkSourceStore, AColumnHoldingAnotherTypeFailsTheRowByItsName) {
    // The assignment is SQL that spoils one column; the column is the name that the error text
    // then has to contain.
    struct Case {
        const char* assignment;
        const char* column;
    };
    // SQLite keeps a blob as a blob whatever type the column declares, so these values do reach
    // the reader with the wrong storage type.
    const Case cases[] = {
        {"allow_plain_http = 'yes'", "allow_plain_http"},
        {"username = X'626F62'", "username"},
        {"endpoint = X'6E6173'", "endpoint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Each case starts from an empty table. The row of the case before has the same location
        // and would make the insert fail.
        sqlite("DELETE FROM network_source;");
        ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-1", "NAS")));
        sqlite(std::string("UPDATE network_source SET ") + c.assignment + ";");
        const auto listed = store::list(pool(), *seal);
        ASSERT_FALSE(listed);
        const std::string text = listed.error().to_string();
        EXPECT_TRUE(text.starts_with("database error: ")) << text;
        EXPECT_NE(text.find(c.column), std::string::npos) << text;
        // The id can still be looked up because that query touches only the id and uuid columns,
        // not the spoiled one.
        EXPECT_FALSE(store::get(pool(), *seal, id_of("u-1")));
    }
}

TEST_F(NetworkSourceStore, CredentialsWithoutValuesClearBothColumnsAndNothingElse) {
    auto source = smb_source("u-1", "NAS");
    source.username = "ann";
    source.password = "secret";
    ASSERT_TRUE(store::insert(pool(), *seal, source));
    // The columns that must not change are taken as one text before and after, so a single
    // comparison covers all seven.
    const auto before = sqlite("SELECT uuid, kind, name, endpoint, share, allow_plain_http, created_at FROM network_source;");
    // An absent value means clear this column, not leave it alone. Whoever wants to change only
    // the username has to pass the password again.
    ASSERT_TRUE(store::set_credentials(pool(), *seal, id_of("u-1"), std::nullopt, std::nullopt));
    // Checked for NULL in the file itself, since an empty text in the column would be a different
    // thing from no value.
    EXPECT_EQ(sqlite("SELECT username IS NULL, secret IS NULL FROM network_source;"), "1|1\n");
    EXPECT_EQ(sqlite("SELECT uuid, kind, name, endpoint, share, allow_plain_http, created_at FROM network_source;"),
              before);
    // An id without a row succeeds and changes nothing.
    EXPECT_TRUE(store::set_credentials(pool(), *seal, 999, std::string("x"), std::string("y")));
    EXPECT_TRUE(store::delete_source(pool(), 999));
    EXPECT_EQ(sqlite("SELECT count(*) FROM network_source;"), "1\n");
    EXPECT_TRUE(store::delete_source(pool(), id_of("u-1")));
    EXPECT_EQ(sqlite("SELECT count(*) FROM network_source;"), "0\n");
}

// SQLite gives a new row the highest id plus one unless told otherwise. With ids 1 and 2, deleting
// 2 leaves 1 as the highest, so the third source becomes 2 again. An id kept beyond a deletion may
// thus point to another source; the uuid tells them apart.
TEST_F(NetworkSourceStore, AnIdFreedByTheHighestSourceMayBeGivenAgain) {
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-1", "one", "a")));
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-2", "two", "b")));
    const auto freed = id_of("u-2");
    ASSERT_TRUE(store::delete_source(pool(), freed));
    ASSERT_TRUE(store::insert(pool(), *seal, smb_source("u-3", "three", "c")));
    EXPECT_EQ(id_of("u-3"), freed);
}

TEST_F(NetworkSourceStore, NetworkFoldersAreThoseWhoseLocationNamesTheSourceExactly) {
    put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    // Matching abc by prefix alone would also take abcd, which is another source. The address with
    // an empty part after the uuid is left out as malformed, and the local path has no source at
    // all. That leaves the bare address, Jazz and Music/Rock.
    const char* paths[] = {"lsnet://abc", "lsnet://abc/Music/Rock", "lsnet://abc//bad", "lsnet://abcd/Music",
                           "/home/ann/Music", "lsnet://abc/Jazz"};
    for (const char* p : paths) put("INSERT INTO library_folder (library_id, path) VALUES (1, ?)", std::string(p));
    const auto folders = store::network_folders(pool(), "abc");
    ASSERT_TRUE(folders);
    std::vector<std::string> found;
    for (const auto& [id, path] : *folders) found.push_back(path);
    std::sort(found.begin(), found.end());  // kept in the database's order, which is no concern here
    EXPECT_EQ(found, (std::vector<std::string>{"lsnet://abc", "lsnet://abc/Jazz", "lsnet://abc/Music/Rock"}));
    // Only a text passes the statement's LIKE: a path whose bytes are no UTF-8
    // fails the listing rather than naming a folder by its bytes.
    put("UPDATE library_folder SET path = CAST(path || X'FF' AS TEXT) WHERE path = 'lsnet://abc/Jazz'");
    // Two of the matching folders are still well formed, but the listing fails as a whole instead
    // of leaving the bad one out silently.
    const auto mistyped = store::network_folders(pool(), "abc");
    ASSERT_FALSE(mistyped);
    EXPECT_TRUE(mistyped.error().to_string().starts_with("database error: ")) << mistyped.error().to_string();
}

TEST(NetworkCacheLimit, TheSettingReadsAsWholeGibibytesFrom1To500) {
    // Blanks around the number and one plus sign are accepted; a second sign is not. Numbers out
    // of range go to the nearest end, so 0 gives 1 and 501 gives 500. What cannot be read as a
    // number gives the default 5, and so do -3 and the number too long for an integer: neither is
    // moved to 1 or 500.
    const std::pair<std::optional<std::string>, std::uint64_t> cases[] = {
        {std::nullopt, 5}, {"", 5},   {"abc", 5}, {"+", 5},   {"-3", 5},   {"99999999999999999999", 5},
        {" 12 ", 12},      {"+7", 7}, {"0", 1},   {"500", 500}, {"501", 500}, {"1000", 500}, {"++7", 5},
    };
    for (const auto& [value, gb] : cases) {
        SCOPED_TRACE(value.value_or("(absent)"));
        EXPECT_EQ(netlib::store::cache_limit_from_setting(value), gb);
    }
}

TEST_F(NetworkSourceStore, TheCacheLimitIsReadFromTheProfileSetting) {
    // The profile has no such setting yet, so the default of 5 applies.
    EXPECT_EQ(store::cache_max_gb(pool()), 5u);
    // The value keeps its blanks in the database, so the 12 below shows that the stored text goes
    // through the same lenient reading as the cases above.
    sqlite("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('network.cache_max_gb', ' 12 ', "
           "'int', 0);");
    EXPECT_EQ(store::cache_max_gb(pool()), 12u);
}

}  // namespace
}  // namespace larkspin
