#include "app/updates/update_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "app/preferences/offline.hpp"
#include "release_signing.hpp"
#include "support/loopback_port.hpp"
#include "update_peer.hpp"

namespace larkspin::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The trusted comment of the test releases: signed for the version they offer.
const std::string kSignedFor250 = "timestamp:1767052800\tfile:larkspin\tversion:2.5.0";

class UpdateInstall : public test::UpdatePeerSuite {
protected:
    void SetUp() override {
        UpdatePeerSuite::SetUp();
        fs::create_directories(bin);
        std::ofstream(program, std::ios::binary) << "#!/bin/sh\necho old\n";
        fs::permissions(program, fs::perms::owner_all);
        // The new program proves it ran, and exits 0.
        release_bytes = "#!/bin/sh\necho ran > '" + (tmp.path() / "ran").string() + "'\nexit 0\n" +
                        "# " + std::string(300'000, 'p') + "\n";
        serve("release", release_bytes);
        signature = key.sign_base64(www() / "release", kSignedFor250);
        options.program = program;
        options.on_progress = [this](const UpdateProgress& p) { progress.push_back(p); };
    }
    void TearDown() override {
        offline::set_offline(false);
        UpdatePeerSuite::TearDown();
    }

    UpdateCandidate candidate(const std::string& path) const {
        UpdateCandidate c;
        c.version = "2.5.0";
        c.url = base() + path;
        c.signature = signature;
        c.config.pubkey = key.public_key_base64();
        return c;
    }
    void expect_program_untouched() {
        EXPECT_EQ(test::read_text(program), "#!/bin/sh\necho old\n");
        // No staging file is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 1);
    }

    test::TempDir tmp;
    fs::path bin = tmp.path() / "bin";
    fs::path program = bin / "larkspin";
    test::SigningKey key{tmp.path() / "key"};
    std::string release_bytes;
    std::string signature;
    PendingUpdate pending;
    InstallOptions options;
    std::vector<UpdateProgress> progress;
};

TEST_F(UpdateInstall, AVerifiedReleaseReplacesTheProgramAndStartsIt) {
    pending.replace({candidate("/file/release")});
    auto started = install_update(pending, options);
    ASSERT_TRUE(started) << started.error().to_string();
    int status = 0;
    ASSERT_EQ(::waitpid(*started, &status, 0), *started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(tmp.path() / "ran"));
    EXPECT_EQ(test::read_text(program), release_bytes);
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755U);
    EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 1);

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().downloaded, release_bytes.size());
    EXPECT_EQ(progress.back().total, release_bytes.size());
    EXPECT_TRUE(pending.candidates.empty());
}

// The start-up sweep removes what a killed install leaves beside the program by
// this test alone, so it must take the staging file's exact shape and no other.
TEST(UpdaterError, KeepsTheTextButOnlyTheOriginOfItsAddresses) {
    const std::string text =
        updater_error("error sending request for url (https://user:secret@releases.example/app?token=abc)");
    EXPECT_EQ(text, "updater: error sending request for url (https://releases.example)");
    EXPECT_EQ(updater_error("signature does not verify"), "updater: signature does not verify");
}

TEST(UpdateStaging, OnlyTheProgramsOwnStagingNameIsOne) {
    const fs::path program = "/opt/app/larkspin";
    const struct {
        const char* name;
        bool staging;
    } cases[] = {
        {".larkspin.update-Ab3xY9", true},  {".larkspin.update-000000", true}, {".larkspin.update-Ab3xY", false},
        {".larkspin.update-Ab3xY90", false}, {".larkspin.update-Ab_xY9", false}, {".other.update-Ab3xY9", false},
        {"larkspin.update-Ab3xY9", false},   {".larkspin.update-", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_staging_name(program, c.name), c.staging) << c.name;
}

TEST_F(UpdateInstall, ATamperedFileOrAnotherKeyNeverTouchesTheProgram) {
    std::string tampered = release_bytes;
    tampered[50] = 'X';
    serve("tampered", tampered);
    // The bad signature fails at once, although a good candidate follows.
    pending.replace({candidate("/file/tampered"), candidate("/file/release")});
    auto bad = install_update(pending, options);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "updater: the signature does not match the downloaded file");
    expect_program_untouched();
    EXPECT_TRUE(pending.candidates.empty());

    const test::SigningKey other(tmp.path() / "other");
    auto foreign = candidate("/file/release");
    foreign.config.pubkey = other.public_key_base64();
    pending.replace({foreign});
    auto wrong_key = install_update(pending, options);
    ASSERT_FALSE(wrong_key);
    EXPECT_EQ(wrong_key.error().to_string(), "updater: the signature was made with another key");
    expect_program_untouched();
}

TEST_F(UpdateInstall, ASignatureThatStatesNoVersionOrAnotherOneNeverTouchesTheProgram) {
    // Both signatures verify; only what they were signed for is wrong.
    auto unversioned = candidate("/file/release");
    unversioned.signature = key.sign_base64(www() / "release");
    pending.replace({unversioned});
    auto none = install_update(pending, options);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(),
              "updater: the signature states no version it was signed for: sign the release again with its "
              "version, or turn off the signed-version requirement");
    expect_program_untouched();

    auto older = candidate("/file/release");
    older.signature = key.sign_base64(www() / "release", "timestamp:1767052800\tfile:larkspin\tversion:2.4.0");
    pending.replace({older});
    auto other = install_update(pending, options);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().to_string(), "updater: the signature was made for version 2.4.0, not 2.5.0");
    expect_program_untouched();

    // With the requirement turned off the same unversioned signature suffices.
    unversioned.config.require_signed_version = false;
    pending.replace({unversioned});
    auto started = install_update(pending, options);
    ASSERT_TRUE(started) << started.error().to_string();
    ::waitpid(*started, nullptr, 0);
    EXPECT_EQ(test::read_text(program), release_bytes);
}

TEST_F(UpdateInstall, OfflineAndNothingPending) {
    pending.replace({candidate("/file/release")});
    offline::set_offline(true);
    auto offline = install_update(pending, options);
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().to_string(), "updater: offline mode is on");
    EXPECT_EQ(pending.candidates.size(), 1U);
    offline::set_offline(false);

    PendingUpdate empty;
    auto none = install_update(empty, options);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "updater: no pending update");
}

TEST_F(UpdateInstall, AStallEndsTheAttemptAndTheFirstFailureIsKept) {
    options.stall_limit = 1s;
    pending.replace({candidate("/declared/100")});
    auto stalled = install_update(pending, options);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().to_string(), "updater: no data for 1 s");

    // A connection refused first, a stall second: the first error is answered.
    const auto closed = test::free_loopback_port();
    ASSERT_TRUE(closed);
    auto refused = candidate("/file/release");
    refused.url = "https://127.0.0.1:" + std::to_string(*closed) + "/release";
    pending.replace({refused, candidate("/stall/release?after=1000")});
    auto first = install_update(pending, options);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().to_string().starts_with("updater: ")) << first.error().to_string();
    EXPECT_EQ(first.error().to_string().find("no data"), std::string::npos) << first.error().to_string();
    expect_program_untouched();
}

TEST_F(UpdateInstall, ASlowButSteadyDownloadIsNeverCut) {
    // Six bytes, one every 0.4 s: longer in all than the limit, never idle for it.
    options.stall_limit = 1s;
    serve("steady", "xxxxxx");
    auto steady = candidate("/trickle/6?every=0.4");
    steady.signature = key.sign_base64(www() / "steady", kSignedFor250);
    pending.replace({steady});
    auto result = install_update(pending, options);
    if (result) ::waitpid(*result, nullptr, 0);
    EXPECT_EQ(test::read_text(program), "xxxxxx");
    ASSERT_EQ(progress.size(), 6U);
    EXPECT_EQ(progress.back().downloaded, 6U);
}

TEST_F(UpdateInstall, ProgressStartsAgainForTheNextCandidate) {
    // Half the file then a closed connection; then a chunked answer with no length.
    pending.replace({candidate("/drop/release"), candidate("/chunkedfile/release")});
    auto started = install_update(pending, options);
    ASSERT_TRUE(started) << started.error().to_string();
    ::waitpid(*started, nullptr, 0);
    std::size_t restarts = 0;
    for (std::size_t i = 1; i < progress.size(); ++i) {
        if (progress[i].downloaded < progress[i - 1].downloaded) ++restarts;
    }
    EXPECT_EQ(restarts, 1U);
    EXPECT_EQ(progress.front().total, release_bytes.size());
    EXPECT_EQ(progress.back().total, 0U);
    EXPECT_EQ(progress.back().downloaded, release_bytes.size());
}

}  // namespace
}  // namespace larkspin::updater
