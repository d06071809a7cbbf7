#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "support/keyring_session.hpp"
#include "legacy_files.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/owner_only_file.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/wait.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using namespace credential_store;

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads every file under `root` and answers whether any holds `needle`.
bool any_file_holds(const std::filesystem::path& root, const std::string& needle) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.find(needle) != std::string::npos) return true;
    }
    return false;
}

class SecretServiceTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return tmp.path() / "data"; }
    test::TempDir tmp;
    test::KeyringSession keyring;
};

TEST_F(SecretServiceTest, SecretsGoToTheKeyringAndOnlyAMarkerToTheDataFolder) {
    {
        auto store = CredentialStore::open(folder());
        ASSERT_EQ(store->keeper(), Keeper::SecretService);
        EXPECT_EQ(store->read("mpd.password").value(), std::nullopt);
        ASSERT_TRUE(store->write("mpd.password", "hunter2-secret"));
        ASSERT_TRUE(store->write("other", std::string("bin\0ary\n", 8)));
        ASSERT_TRUE(store->write("mpd.password", "replaced-secret"));
    }
    auto reopened = CredentialStore::open(folder());
    EXPECT_EQ(reopened->read("mpd.password").value(), std::optional<std::string>("replaced-secret"));
    EXPECT_EQ(reopened->read("other").value(), std::optional<std::string>(std::string("bin\0ary\n", 8)));
    EXPECT_EQ(folder_names(folder()), std::vector<std::string>{std::string(kSecretServiceMarkerFileName)});
    // The keyring's own files hold the secret encrypted.
    EXPECT_FALSE(any_file_holds(keyring.home(), "replaced-secret"));

    // Another data folder has entries of its own.
    auto elsewhere = CredentialStore::open(tmp.path() / "other-data");
    EXPECT_EQ(elsewhere->read("mpd.password").value(), std::nullopt);

    EXPECT_TRUE(reopened->remove("mpd.password"));
    EXPECT_TRUE(reopened->remove("mpd.password"));
    EXPECT_EQ(reopened->read("mpd.password").value(), std::nullopt);
}

TEST_F(SecretServiceTest, OlderFilesMoveIntoTheKeyringOnceAndAreRemoved) {
    // The sealed files of older versions and an owner-only file from a session
    // without a keyring; where both name an entry, the owner-only file is newer.
    test::write_legacy_store(folder(), {{"mpd.password", "sealed-secret"}, {"old", "o"}});
    ASSERT_TRUE(credential_store::OwnerOnlyFile(folder()).write("mpd.password", "plain-secret"));
    ASSERT_TRUE(credential_store::OwnerOnlyFile(folder()).write("plain", "p"));

    {
        auto store = CredentialStore::open(folder());
        ASSERT_EQ(store->keeper(), Keeper::SecretService);
        EXPECT_EQ(folder_names(folder()), std::vector<std::string>{std::string(kSecretServiceMarkerFileName)});
        EXPECT_EQ(store->read("mpd.password").value(), std::optional<std::string>("plain-secret"));
        EXPECT_EQ(store->read("old").value(), std::optional<std::string>("o"));
        EXPECT_EQ(store->read("plain").value(), std::optional<std::string>("p"));
        ASSERT_TRUE(store->write("mpd.password", "newest"));
    }
    auto reopened = CredentialStore::open(folder());
    EXPECT_EQ(reopened->read("mpd.password").value(), std::optional<std::string>("newest"));
}

TEST_F(SecretServiceTest, TheMarkerOutlivesTheKeyringOnlyWhileItHoldsSecrets) {
    {
        auto store = CredentialStore::open(folder());
        ASSERT_TRUE(store->write("mpd.password", "secret"));
    }
    {
        // A session without the keyring sees that the secrets are elsewhere.
        test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().string());
        auto headless = CredentialStore::open(folder());
        EXPECT_EQ(headless->keeper(), Keeper::OwnerOnlyFile);
        auto read = headless->read("mpd.password");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, CredentialError::Kind::Elsewhere);
    }
    {
        auto store = CredentialStore::open(folder());
        ASSERT_TRUE(store->remove("mpd.password"));
    }
    // An emptied keyring lets the marker go at the next open.
    auto store = CredentialStore::open(folder());
    EXPECT_FALSE(std::filesystem::exists(folder() / kSecretServiceMarkerFileName));
}

// What a locked keyring keeps is there but unreadable: never none, never
// replaced by a new key, never reported removed. Unlocked, it reads as before.
TEST_F(SecretServiceTest, AnEntryOfALockedKeyringIsNeverTakenForNone) {
    std::shared_ptr<CredentialStore> store = CredentialStore::open(folder());
    ASSERT_TRUE(store->write("mpd.password", "hunter2-secret"));
    const auto sealed = ValueSeal(store).seal("share password").value();
    ASSERT_TRUE(keyring.lock());

    for (const auto name : {std::string_view("mpd.password"), kValueSealKeyName}) {
        const auto read = store->read(name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error().kind, CredentialError::Kind::Locked) << name;
        EXPECT_NE(read.error().message.find("locked"), std::string::npos) << read.error().message;
    }
    EXPECT_EQ(store->read("never-stored").value(), std::nullopt);
    for (const auto& changed : {store->remove("mpd.password"), store->write("mpd.password", "other")}) {
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error().kind, CredentialError::Kind::Locked) << changed.error().message;
    }
    ValueSeal seal(store);
    const auto resealed = seal.seal("another");
    ASSERT_FALSE(resealed);
    EXPECT_EQ(resealed.error().kind, CredentialError::Kind::Locked);
    const auto opened = seal.open(sealed);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, CredentialError::Kind::Locked);

    ASSERT_TRUE(keyring.unlock());
    EXPECT_EQ(store->read("mpd.password").value(), std::optional<std::string>("hunter2-secret"));
    EXPECT_EQ(seal.open(sealed).value(), "share password");
}

// The store follows its keyring: kept elsewhere while the daemon is away, it
// reads again once it is back; locked, it hears of the unlock.
TEST_F(SecretServiceTest, AStoreWaitingOnItsKeyringHearsItComeBackAndUnlock) {
    ASSERT_TRUE(CredentialStore::open(folder())->write("mpd.password", "secret"));
    keyring.stop();
    auto store = CredentialStore::open(folder());
    const auto away = store->read("mpd.password");
    ASSERT_FALSE(away);
    EXPECT_EQ(away.error().kind, CredentialError::Kind::Elsewhere);
    std::atomic<int> heard{0};
    store->on_keyring_change([&] { ++heard; });

    keyring.start();
    ASSERT_TRUE(test::wait_until([&] { return heard > 0; }));
    EXPECT_EQ(store->keeper(), Keeper::SecretService);
    EXPECT_EQ(store->read("mpd.password").value(), std::optional<std::string>("secret"));

    ASSERT_TRUE(keyring.lock());
    EXPECT_EQ(store->read("mpd.password").error().kind, CredentialError::Kind::Locked);
    const int before = heard;
    ASSERT_TRUE(keyring.unlock());
    EXPECT_TRUE(test::wait_until([&] { return heard > before; }));
    EXPECT_EQ(store->read("mpd.password").value(), std::optional<std::string>("secret"));

    // The daemon goes while the store talks to it: no answer is no secret either.
    keyring.stop();
    const auto gone = store->read("mpd.password");
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().message.find("cannot read mpd.password"), std::string::npos) << gone.error().message;
    const int before_restart = heard;
    keyring.start();
    ASSERT_TRUE(test::wait_until([&] { return heard > before_restart; }));
    EXPECT_EQ(store->read("mpd.password").value(), std::optional<std::string>("secret"));
}

// A keyring that starts after the store takes in what the owner-only file held
// meanwhile, and keeps the secrets from then on.
TEST(SecretServiceLater, AKeyringThatStartsLaterTakesThePlainFileIn) {
    test::TempDir tmp;
    test::KeyringSession keyring(test::KeyringSession::Login::Later);
    const auto folder = tmp.path() / "data";
    auto store = CredentialStore::open(folder);
    ASSERT_EQ(store->keeper(), Keeper::OwnerOnlyFile);
    ASSERT_TRUE(store->write("mpd.password", "plain-secret"));
    ASSERT_TRUE(std::filesystem::exists(folder / kPlainFileName));
    std::atomic<int> heard{0};
    store->on_keyring_change([&] { ++heard; });

    keyring.start();
    ASSERT_TRUE(test::wait_until([&] { return heard > 0; }));
    EXPECT_EQ(store->keeper(), Keeper::SecretService);
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{std::string(kSecretServiceMarkerFileName)});
    EXPECT_EQ(store->read("mpd.password").value(), std::optional<std::string>("plain-secret"));
    EXPECT_EQ(CredentialStore::open(folder)->read("mpd.password").value(), std::optional<std::string>("plain-secret"));
}

// A keyring daemon with no login collection (started on demand outside a
// desktop login) cannot keep anything: the owner-only file serves, and writes
// work instead of failing at the keyring.
TEST(SecretServiceWithoutLogin, TheOwnerOnlyFileServes) {
    test::TempDir tmp;
    test::KeyringSession keyring(test::KeyringSession::Login::None);
    auto store = CredentialStore::open(tmp.path() / "data");
    EXPECT_EQ(store->keeper(), Keeper::OwnerOnlyFile);
    ASSERT_TRUE(store->write("mpd.password", "secret"));
    auto read = store->read("mpd.password");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::optional<std::string>("secret"));
}

}  // namespace
}  // namespace larkspin
