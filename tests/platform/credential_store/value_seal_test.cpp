/*
 * Values are sealed to text and opened again with a key that is kept as an ordinary entry of a
 * CredentialStore. One shared check runs the same steps against a store backed by the owner-only
 * file and one backed by the keyring, with the fixtures deciding which of them open picks. A
 * further test separates the ways opening can fail: no key, another store's key and a malformed
 * key entry.
 */
#include <gtest/gtest.h>

#include "core/text/base64.hpp"
#include "support/keyring_session.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/owner_only_file.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using credential_store::CredentialError;
using credential_store::CredentialStore;
using credential_store::Keeper;
using credential_store::kValueSealKeyName;
using credential_store::ValueSeal;

// The seal's contract, whichever keeper holds its key.
void check_seal_round_trip(const std::shared_ptr<CredentialStore>& store) {
    ValueSeal seal(store);
    // The two escaped bytes are one UTF-8 character, which shows that text outside ASCII comes
    // back unchanged.
    const auto first = seal.seal("smb-password \xC3\xA9").value();
    const auto second = seal.seal("smb-password \xC3\xA9").value();
    EXPECT_TRUE(ValueSeal::is_sealed(first));
    EXPECT_TRUE(first.starts_with("sealed:v1:"));
    EXPECT_EQ(first.find("smb-password"), std::string::npos);
    EXPECT_NE(first, second);  // a fresh nonce each time
    EXPECT_EQ(seal.open(first).value(), "smb-password \xC3\xA9");
    // Empty text still gets a sealed form that opens to empty text. If sealing fails, and_then
    // passes the error on and value() does not yield a string.
    EXPECT_EQ(seal.seal("").and_then([&](const std::string& s) { return seal.open(s); }).value(), "");

    // A new seal over the same store finds the same key.
    ValueSeal again(store);
    EXPECT_EQ(again.open(second).value(), "smb-password \xC3\xA9");
    EXPECT_TRUE(store->read(kValueSealKeyName).value().has_value());

    // Values stored before sealing read as they stand.
    EXPECT_EQ(seal.open("legacy-token").value(), "legacy-token");
    // Unlike the sealed empty text above, this has no prefix and is passed through as an old plain
    // value.
    EXPECT_EQ(seal.open("").value(), "");

    // A sealed value that was changed does not open, and says so by its kind.
    std::string changed = first;
    // Base64 may end in up to two padding characters, so the third from the end is a data
    // character. An 'A' becomes 'B' and anything else becomes 'A', so the text is sure to differ.
    changed[changed.size() - 3] = changed[changed.size() - 3] == 'A' ? 'B' : 'A';
    // Covers an altered value, a body that is not base64 and a prefix with nothing after it.
    for (const auto& bad : {changed, std::string("sealed:v1:not base64!"), std::string("sealed:v1:")}) {
        const auto opened = seal.open(bad);
        ASSERT_FALSE(opened) << bad;
        EXPECT_EQ(opened.error().kind, CredentialError::Kind::Unopenable) << bad;
    }
}

// Holding tmp in the base class means it exists before the members of derived fixtures, one of
// which is initialised from its path.
class ValueSealTest : public ::testing::Test {
protected:
    test::TempDir tmp;
};

class ValueSealWithoutBusTest : public ValueSealTest {
protected:
    test::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.path().string()};
};

TEST_F(ValueSealWithoutBusTest, SealsWithAKeyInTheOwnerOnlyFile) {
    std::shared_ptr<CredentialStore> store = CredentialStore::open(tmp.path() / "data");
    ASSERT_EQ(store->keeper(), Keeper::OwnerOnlyFile);
    check_seal_round_trip(store);
}

TEST_F(ValueSealWithoutBusTest, AValueWhoseKeyIsGoneDoesNotOpenAndNoKeyIsMadeForIt) {
    std::shared_ptr<CredentialStore> store = CredentialStore::open(tmp.path() / "data");
    // The seal is a temporary, but its key stays behind in the store.
    const auto sealed = ValueSeal(store).seal("token").value();

    std::shared_ptr<CredentialStore> other = CredentialStore::open(tmp.path() / "other");
    ValueSeal stranger(other);
    const auto opened = stranger.open(sealed);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, CredentialError::Kind::Unopenable);
    EXPECT_EQ(opened.error().message, "credential store: the value seal's key is missing");
    // Opening must not create a key: a new one could not open the value and would hide that the
    // right one is missing.
    EXPECT_EQ(other->read(kValueSealKeyName).value(), std::nullopt);

    // A key of its own (made by sealing) does not open another key's values.
    ASSERT_TRUE(stranger.seal("x"));
    // The store now has a key, so this failure comes from the wrong key and no longer from a
    // missing one, though the kind is the same.
    EXPECT_EQ(stranger.open(sealed).error().kind, CredentialError::Kind::Unopenable);

    // A damaged key entry is reported, not replaced.
    ASSERT_TRUE(store->write(kValueSealKeyName, "short"));
    // The value was sealed through this very store, so only the overwritten key entry stands in
    // the way.
    const auto damaged = ValueSeal(store).open(sealed);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message, "credential store: the value seal's key is malformed");
    EXPECT_EQ(store->read(kValueSealKeyName).value(), std::optional<std::string>("short"));
}

class ValueSealWithKeyringTest : public ValueSealTest {
protected:
    test::KeyringSession keyring;
};

TEST_F(ValueSealWithKeyringTest, SealsWithAKeyInTheKeyring) {
    std::shared_ptr<CredentialStore> store = CredentialStore::open(tmp.path() / "data");
    ASSERT_EQ(store->keeper(), Keeper::SecretService);
    check_seal_round_trip(store);
    const auto key = store->read(kValueSealKeyName).value();
    ASSERT_TRUE(key);
    // The key entry is base64 text for 32 bytes. If decoding fails, the empty fallback has size 0
    // and the comparison fails without an exception.
    EXPECT_EQ(text::base64_decode(*key).value_or(std::vector<std::uint8_t>{}).size(), 32u);
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data" / credential_store::kPlainFileName));
}

}  // namespace
}  // namespace larkspin
