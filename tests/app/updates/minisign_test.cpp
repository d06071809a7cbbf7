/*
 * Signs a release file with keys kept in a temporary directory and checks that verification
 * accepts it, returns its trusted comment on success, and tells a changed file, a foreign key and
 * an edited comment apart by their errors. signed_version then reads the version out of the
 * comment; it does no verifying itself, so it belongs after a successful check.
 */
#include "app/updates/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "release_signing.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::updater {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class Minisign : public ::testing::Test {
protected:
    void SetUp() override { write_file(release, std::string(200'000, 'r') + "end"); }
    // tmp has to stay ahead of the other members: they are initialised in declaration order, and
    // the release and key paths are both built from it.
    test::TempDir tmp;
    fs::path release = tmp.path() / "larkspin";
    test::SigningKey key{tmp.path() / "key"};
};

TEST_F(Minisign, PrehashedAndLegacySignaturesOfTheToolVerify) {
    EXPECT_TRUE(verify_minisign(release, key.sign(release), test::read_text(key.pub())));
    EXPECT_TRUE(verify_minisign(release, key.sign(release, true), test::read_text(key.pub())));
    EXPECT_TRUE(verify_minisign_base64(release, key.sign_base64(release), key.public_key_base64()));
}

TEST_F(Minisign, RefusesATamperedFileAnotherKeyAndAnEditedTrustedComment) {
    const std::string signature = key.sign(release);
    const std::string pub = test::read_text(key.pub());

    std::string edited = test::read_text(release);
    // One byte differs and the length stays the same, so only the content can give the change
    // away.
    edited[1000] = 'X';
    const fs::path tampered = tmp.path() / "tampered";
    write_file(tampered, edited);
    auto bad_file = verify_minisign(tampered, signature, pub);
    ASSERT_FALSE(bad_file);
    EXPECT_EQ(bad_file.error(), "the signature does not match the downloaded file");

    const test::SigningKey other(tmp.path() / "other");
    auto other_key = verify_minisign(release, signature, test::read_text(other.pub()));
    ASSERT_FALSE(other_key);
    EXPECT_EQ(other_key.error(), "the signature was made with another key");

    std::string swapped = signature;
    // Only the comment text changes, in place and at equal length, so the refusal must come from
    // the check on the comment and not from the one on the file. Were the text not found, replace
    // would throw and the test would fail.
    swapped.replace(swapped.find("release for tests"), 7, "RELEASE");
    auto comment = verify_minisign(release, swapped, pub);
    ASSERT_FALSE(comment);
    EXPECT_EQ(comment.error(), "the signature's trusted comment does not verify");

    EXPECT_FALSE(verify_minisign(release, "not a signature", pub));
    EXPECT_FALSE(verify_minisign_base64(release, "***", key.public_key_base64()));
    EXPECT_FALSE(verify_minisign(tmp.path() / "missing", signature, pub));
}

TEST_F(Minisign, TheVerifiedTrustedCommentNamesTheSignedVersion) {
    const auto verified = verify_minisign(release, key.sign(release, false, "timestamp:1767052800\tfile:larkspin\tversion:2.5.0"),
                                          test::read_text(key.pub()));
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, "timestamp:1767052800\tfile:larkspin\tversion:2.5.0");
    EXPECT_EQ(signed_version(*verified), "2.5.0");

    // A version counts only where a field begins, at the start or after a tab or space: in
    // file:version:2.5.0 it is part of another field's value. An empty value gives nullopt as
    // well.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"version:2.5.0", "2.5.0"},
        {"timestamp:1 version:3.0.0-beta.1", "3.0.0-beta.1"},
        {"release for tests", std::nullopt},
        {"timestamp:1\tversion:", std::nullopt},
        {"file:version:2.5.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [comment, version] : cases) EXPECT_EQ(signed_version(comment), version) << comment;
}

}  // namespace
}  // namespace larkspin::updater
