#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/credential_store/credential_store.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using credential_store::CredentialStore;
using credential_store::kKeyFileName;
using credential_store::kStoreFileName;

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t permission_bits(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

class CredentialStoreTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return tmp.path() / "data"; }
    test::TempDir tmp;
};

TEST_F(CredentialStoreTest, SecretsSurviveANewStoreAndAreKeptOwnerOnlyAndEncrypted) {
    // A permissive umask must not widen the files.
    const mode_t old_mask = ::umask(0);
    {
        CredentialStore store(folder());
        ASSERT_TRUE(store.write("mpd.password", "hunter2-secret"));
        ASSERT_TRUE(store.write("other", std::string("bin\0ary\n", 8)));
        ASSERT_TRUE(store.write("mpd.password", "replaced-secret"));
    }
    ::umask(old_mask);

    CredentialStore reopened(folder());
    EXPECT_EQ(reopened.read("mpd.password").value(), std::optional<std::string>("replaced-secret"));
    EXPECT_EQ(reopened.read("other").value(), std::optional<std::string>(std::string("bin\0ary\n", 8)));
    EXPECT_EQ(reopened.read("missing").value(), std::nullopt);

    EXPECT_EQ(permission_bits(folder() / kKeyFileName), 0600u);
    EXPECT_EQ(permission_bits(folder() / kStoreFileName), 0600u);
    const std::string sealed = file_bytes(folder() / kStoreFileName);
    EXPECT_EQ(sealed.find("replaced-secret"), std::string::npos);
    EXPECT_EQ(sealed.find("mpd.password"), std::string::npos);
}

TEST_F(CredentialStoreTest, RemovalTakesOneEntryAndAMissingEntryOrStoreIsNoError) {
    CredentialStore store(folder());
    // Nothing stored yet: reads and removals succeed without creating files.
    EXPECT_EQ(store.read("a").value(), std::nullopt);
    EXPECT_TRUE(store.remove("a"));
    EXPECT_FALSE(std::filesystem::exists(folder() / kKeyFileName));

    ASSERT_TRUE(store.write("a", "1"));
    ASSERT_TRUE(store.write("b", "2"));
    EXPECT_TRUE(store.remove("a"));
    EXPECT_TRUE(store.remove("a"));
    EXPECT_EQ(store.read("a").value(), std::nullopt);
    EXPECT_EQ(store.read("b").value(), std::optional<std::string>("2"));
}

TEST_F(CredentialStoreTest, ADamagedStoreOrALostKeyIsReportedAndNeverOverwritten) {
    CredentialStore store(folder());
    ASSERT_TRUE(store.write("keep", "precious"));
    const auto store_path = folder() / kStoreFileName;
    std::string sealed = file_bytes(store_path);
    ASSERT_GT(sealed.size(), 20u);

    // One flipped bit of the ciphertext.
    std::string damaged = sealed;
    damaged[14] = static_cast<char>(damaged[14] ^ 0x01);
    std::ofstream(store_path, std::ios::binary | std::ios::trunc) << damaged;
    auto read = store.read("keep");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "credential store: store file does not open under its key");
    EXPECT_FALSE(store.write("new", "x"));
    EXPECT_EQ(file_bytes(store_path), damaged);

    // The original bytes without their key.
    std::ofstream(store_path, std::ios::binary | std::ios::trunc) << sealed;
    ASSERT_TRUE(std::filesystem::remove(folder() / kKeyFileName));
    read = store.read("keep");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "credential store: the store file's key is missing");
    EXPECT_FALSE(store.write("new", "x"));
    EXPECT_EQ(file_bytes(store_path), sealed);
}

}  // namespace
}  // namespace larkspin
