/*
 * These tests open a store on a temporary data folder through CredentialStore::open and check both
 * what its calls answer and which files lie in the folder afterwards. The fixture takes the
 * session bus away, so the store falls back on the owner-only file. Several tests open a second
 * store on the same folder to show that a value came from disk and not from memory. The later ones
 * place older files, damaged files or a marker in the folder before opening, since open and the
 * calls after it act on what they find there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "legacy_files.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/owner_only_file.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using credential_store::CredentialError;
using credential_store::CredentialStore;
using credential_store::Keeper;
using credential_store::kLegacyKeyFileName;
using credential_store::kLegacyStoreFileName;
using credential_store::kPlainFileName;
using credential_store::kSecretServiceMarkerFileName;

// Gives an empty string for a file that cannot be opened, because the stream iterator then equals
// the end iterator at once.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mask drops the file type bits, so a regular file of mode 0600 compares equal to 0600. If
// stat fails, the test is marked failed and the zeroed struct gives 0.
mode_t permission_bits(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// A session without a session bus: the store keeps its secrets in the owner-only file.
class CredentialStoreTest : public ::testing::Test {
protected:
    // The fixture does not create this folder; a test that places files in it first has to make
    // it.
    std::filesystem::path folder() const { return tmp.path() / "data"; }
    // Has to stay above the environment members: runtime is initialised from tmp.path(), and
    // members are built in declaration order.
    test::TempDir tmp;
    test::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    // D-Bus clients may look for a socket named bus in this directory when no address is set, so
    // it points at a folder without one.
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.path().string()};
};

TEST_F(CredentialStoreTest, WithoutABusSecretsLiveInAnOwnerOnlyFileAndSurviveANewStore) {
    // A permissive umask must not widen the file.
    const mode_t old_mask = ::umask(0);
    {
        // The inner scope ends this store before the next is opened, so the second one has only
        // the folder to read from.
        auto store = CredentialStore::open(folder());
        EXPECT_EQ(store->keeper(), Keeper::OwnerOnlyFile);
        ASSERT_TRUE(store->write("mpd.password", "hunter2-secret"));
        // The explicit length of 8 keeps the zero byte and what follows it; built from the bare
        // literal, the string would end after "bin".
        ASSERT_TRUE(store->write("other", std::string("bin\0ary\n", 8)));
        ASSERT_TRUE(store->write("mpd.password", "replaced-secret"));
    }
    ::umask(old_mask);

    auto reopened = CredentialStore::open(folder());
    EXPECT_EQ(reopened->read("mpd.password").value(), std::optional<std::string>("replaced-secret"));
    EXPECT_EQ(reopened->read("other").value(), std::optional<std::string>(std::string("bin\0ary\n", 8)));
    // A result has two layers: the outer one tells whether the read worked, the inner optional
    // whether the entry exists. An absent name is a successful read of nothing.
    EXPECT_EQ(reopened->read("missing").value(), std::nullopt);

    // One file, owner-only, and no key beside it pretending to protect it.
    EXPECT_EQ(permission_bits(folder() / kPlainFileName), 0600u);
    EXPECT_FALSE(std::filesystem::exists(folder() / kLegacyKeyFileName));
    EXPECT_FALSE(std::filesystem::exists(folder() / kSecretServiceMarkerFileName));
}

TEST_F(CredentialStoreTest, ABusWithoutASecretServiceAlsoUsesTheFile) {
    // Built after the fixture's environment changes and destroyed before they are undone.
    test::SessionBus bus;
    auto store = CredentialStore::open(folder());
    EXPECT_EQ(store->keeper(), Keeper::OwnerOnlyFile);
    ASSERT_TRUE(store->write("a", "1"));
    EXPECT_TRUE(std::filesystem::exists(folder() / kPlainFileName));
}

TEST_F(CredentialStoreTest, RemovalTakesOneEntryAndAMissingEntryOrStoreIsNoError) {
    auto store = CredentialStore::open(folder());
    // Nothing stored yet: reads and removals succeed without creating files.
    EXPECT_EQ(store->read("a").value(), std::nullopt);
    EXPECT_TRUE(store->remove("a"));
    EXPECT_FALSE(std::filesystem::exists(folder() / kPlainFileName));

    ASSERT_TRUE(store->write("a", "1"));
    ASSERT_TRUE(store->write("b", "2"));
    EXPECT_TRUE(store->remove("a"));
    // The entry is already gone here, yet removal succeeds again, so callers need not check for it
    // first.
    EXPECT_TRUE(store->remove("a"));
    EXPECT_EQ(store->read("a").value(), std::nullopt);
    EXPECT_EQ(store->read("b").value(), std::optional<std::string>("2"));
}

TEST_F(CredentialStoreTest, TheSealedFilesOfOlderVersionsMoveIntoTheFileOnceAndAreRemoved) {
    test::write_legacy_store(folder(), {{"mpd.password", "old-secret"}, {"other", "x"}});
    {
        auto store = CredentialStore::open(folder());
        // Checked before the first read, so the move must already be complete when open returns.
        EXPECT_FALSE(std::filesystem::exists(folder() / kLegacyStoreFileName));
        EXPECT_FALSE(std::filesystem::exists(folder() / kLegacyKeyFileName));
        EXPECT_EQ(store->read("mpd.password").value(), std::optional<std::string>("old-secret"));
        ASSERT_TRUE(store->write("mpd.password", "new-secret"));
    }
    EXPECT_EQ(permission_bits(folder() / kPlainFileName), 0600u);
    // The move happened once: a new store keeps the later value.
    auto reopened = CredentialStore::open(folder());
    // Had the second open taken in the sealed entries again, this would read "old-secret".
    EXPECT_EQ(reopened->read("mpd.password").value(), std::optional<std::string>("new-secret"));
    EXPECT_EQ(reopened->read("other").value(), std::optional<std::string>("x"));
}

TEST_F(CredentialStoreTest, AnOldStoreThatDoesNotOpenIsReportedAndNeverOverwritten) {
    const auto store_path = folder() / kLegacyStoreFileName;
    // Each case damages a good old store in its own way and names the exact message expected.
    // Lambdas without captures convert to the plain function pointer.
    struct Fault {
        const char* what;
        void (*apply)(const std::filesystem::path& folder);
        std::string message;
    };
    const Fault faults[] = {
        {"one flipped bit",
         [](const std::filesystem::path& f) {
             std::string bytes = file_bytes(f / kLegacyStoreFileName);
             // Flips only the lowest bit of one byte and keeps the length, so it is the changed
             // content that makes opening fail, not a truncated file.
             bytes[14] = static_cast<char>(bytes[14] ^ 0x01);
             // The temporary stream closes at the end of the statement, so the bytes are on file
             // before the store opens.
             std::ofstream(f / kLegacyStoreFileName, std::ios::binary | std::ios::trunc) << bytes;
         },
         "credential store: the old store file does not open under its key"},
        {"the key gone", [](const std::filesystem::path& f) { std::filesystem::remove(f / kLegacyKeyFileName); },
         "credential store: the old store file's key is missing"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        // Starts each round from an empty folder, so the previous fault leaves nothing behind.
        std::filesystem::remove_all(folder());
        test::write_legacy_store(folder(), {{"keep", "precious"}});
        fault.apply(folder());
        // Taken after the fault is applied: the damaged file itself must stay byte for byte the
        // same.
        const std::string before = file_bytes(store_path);

        auto store = CredentialStore::open(folder());
        auto read = store->read("keep");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, fault.message);
        EXPECT_EQ(read.error().kind, CredentialError::Kind::Unopenable);
        // Writing is refused even for a name unrelated to the old entries, so no new file starts
        // up beside a store that cannot be read.
        EXPECT_FALSE(store->write("new", "x"));
        EXPECT_FALSE(store->remove("keep"));
        EXPECT_EQ(file_bytes(store_path), before);
        EXPECT_FALSE(std::filesystem::exists(folder() / kPlainFileName));
    }
}

TEST_F(CredentialStoreTest, SecretsKeptInTheSecretServiceAreNotReadAsMissingWithoutOne) {
    // An output stream does not create missing folders, so without this line the marker would not
    // be written.
    std::filesystem::create_directories(folder());
    std::ofstream(folder() / kSecretServiceMarkerFileName) << "kept in the Secret Service\n";
    auto store = CredentialStore::open(folder());
    auto read = store->read("mpd.password");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, CredentialError::Kind::Elsewhere);
    // The message carries the marker's full path, which tells the user which file to remove.
    EXPECT_NE(read.error().message.find((folder() / kSecretServiceMarkerFileName).string()), std::string::npos);
    EXPECT_FALSE(store->write("mpd.password", "x"));
    EXPECT_FALSE(std::filesystem::exists(folder() / kPlainFileName));

    // Removing the marker is the user's way to keep secrets in the file from now on.
    std::filesystem::remove(folder() / kSecretServiceMarkerFileName);
    // This is the same store object as before, so the marker's presence is not settled once at
    // open: with it gone, the read succeeds and finds nothing.
    EXPECT_EQ(store->read("mpd.password").value(), std::nullopt);
    EXPECT_TRUE(store->write("mpd.password", "x"));
}

}  // namespace
}  // namespace larkspin
