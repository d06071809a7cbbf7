// The disk-usage report on a real application state: the categories present
// with and without an active profile, the flat database and backup rules, counts
// equal to what find reports for regular files, links ignored, and an unreadable
// folder marking its category incomplete.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/commands/disk/disk_commands.hpp"
#include "app/maintenance/disk_usage.hpp"
#include "app/state/activation.hpp"
#include "core/wire/codec.hpp"
#include "maintenance_fixture.hpp"
#include "support/in_child.hpp"
#include "support/program.hpp"

namespace larkspin::maintenance {
namespace {

namespace fs = std::filesystem;

// Runs the disk-usage report against files planted by the tests and checks its byte and file
// counts, partly against what find and awk say about the same folders. The fixture puts the
// command on the harness's table, usage() calls it and parses the JSON answer, and entry() and
// ids() read the parsed report. The last test bypasses the command and calls measure_all in a
// child process, because it may give up root there and could not get it back.
void write_usage_file(const fs::path& file, std::size_t bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

// "<bytes> <files>" as the shell pipeline prints it.
std::string shell_sum(const fs::path& tmp, const std::string& script) {
    // The exit status is not looked at, so a failing pipeline shows up as a text mismatch in the
    // caller. At least one file must match: awk prints unset sums as empty text, not as "0 0".
    const auto r = test::run(test::Launch{{"sh", "-c", script}, {"PATH=/usr/bin:/bin"}, tmp / "sh.out", tmp / "sh.err"});
    return r.out;
}

class DiskUsageTest : public test::MaintenanceFixture {
protected:
    void SetUp() override {
        MaintenanceFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the registration would go on with a half-built harness.
        if (HasFatalFailure()) return;
        commands::register_disk_usage_commands(h.table);
    }

    DiskUsage usage() {
        const auto a = h.call("disk_usage");
        EXPECT_TRUE(a.ok) << a.json;
        auto parsed = wire::from_json<DiskUsage>(a.json);
        EXPECT_TRUE(parsed) << a.json;
        // An answer that does not parse is already a recorded failure; the empty report lets the
        // caller carry on, and entry() then returns null for each id.
        return parsed ? *parsed : DiskUsage{};
    }

    static const DiskUsageEntry* entry(const DiskUsage& u, std::string_view id) {
        for (const auto& e : u.entries)
            if (e.id == id) return &e;
        return nullptr;
    }

    static std::vector<std::string> ids(const DiskUsage& u) {
        std::vector<std::string> out;
        for (const auto& e : u.entries) out.push_back(e.id);
        return out;
    }
};

TEST_F(DiskUsageTest, CategoriesFollowTheActiveProfile) {
    // Vectors are compared, so the order of the categories is checked along with their presence.
    // An active profile adds six ids to these seven, and "artwork" even goes in front of them.
    const std::vector<std::string> shared{"metadataArtwork", "motionCache", "canvasCache", "databases",
                                          "databaseSnapshots", "backups", "plugins"};
    EXPECT_EQ(ids(usage()), shared);

    const auto id = create("One");
    ASSERT_TRUE(state::activate_profile(*state, id));
    const DiskUsage u = usage();
    EXPECT_EQ(ids(u), (std::vector<std::string>{"artwork", "metadataArtwork", "motionCache", "canvasCache",
                                                "remoteArtwork", "remoteStream", "remoteDownloads",
                                                "podcastDownloads", "manualMedia", "databases", "databaseSnapshots",
                                                "backups", "plugins"}));
    std::uint64_t sum = 0;
    for (const auto& e : u.entries) {
        sum += e.bytes;
        // Downloads, manual media and both kinds of stored artwork must not be offered as
        // rebuildable; only these four ids are.
        const bool rebuildable = e.id == "motionCache" || e.id == "canvasCache" || e.id == "remoteArtwork" ||
                                 e.id == "remoteStream";
        EXPECT_EQ(e.rebuildable, rebuildable) << e.id;
    }
    EXPECT_EQ(u.total_bytes, sum);
}

TEST_F(DiskUsageTest, DatabaseAndBackupRulesAreFlatAndByName) {
    const auto id = create("One");
    const fs::path root = state->paths().data_root();
    // None of these may count as a live database: the rule wants a hyphen after "app.db", and
    // "App.db" differs in case. Only the "pre-" name counts as a snapshot, which gives the 1 file
    // and 1000 bytes expected below.
    for (const auto* name : {"app.db.pre-20240101.bak", "app.db.bak", "App.db"}) write_usage_file(root / name, 1000);
    // The name is right but the file lies one folder too deep, so a recursive walk would add 1000
    // bytes.
    write_usage_file(state->paths().profile_dir(id) / "nested" / "data.db", 1000);
    const fs::path backups = root / "backups";
    // The finished and the partial archive count, 5 + 6 = 11 bytes in 2 files; the text file's 7
    // bytes do not.
    write_usage_file(backups / "x.larkspin", 5);
    write_usage_file(backups / "y.larkspin.partial", 6);
    write_usage_file(backups / "notes.txt", 7);

    const DiskUsage u = usage();
    const auto* databases = entry(u, "databases");
    ASSERT_NE(databases, nullptr);
    // The "-*" patterns take in SQLite's side files such as app.db-wal. With -maxdepth 1, find
    // sees only files directly in the root and in each profile folder.
    const auto listed = shell_sum(tmp.path(), "cd '" + root.string() +
                                                  "' && find . ./profiles/* -maxdepth 1 -type f \\( -name 'app.db' -o "
                                                  "-name 'data.db' -o -name 'app.db-*' -o -name 'data.db-*' \\) "
                                                  "-printf '%s\\n' | awk '{s+=$1; n++} END {print s\" \"n}'");
    EXPECT_EQ(listed, std::to_string(databases->bytes) + " " + std::to_string(databases->files));
    EXPECT_EQ(entry(u, "databaseSnapshots")->files, 1u);
    EXPECT_EQ(entry(u, "databaseSnapshots")->bytes, 1000u);
    EXPECT_EQ(entry(u, "backups")->files, 2u);
    EXPECT_EQ(entry(u, "backups")->bytes, 11u);
}

TEST_F(DiskUsageTest, RecursiveCategoriesCountRegularFilesAsFindDoesAndIgnoreLinks) {
    const fs::path art = state->paths().metadata_artwork_dir();
    write_usage_file(art / "a" / "b" / "c.jpg", 300);
    write_usage_file(art / "d.jpg", 45);
    // Following either link would add 1048576 bytes to the 300 + 45 = 345 that belong to the
    // category. find does not follow links by default, and -type f leaves out the links
    // themselves.
    write_usage_file(tmp.path() / "outside" / "big.bin", 1 << 20);
    fs::create_symlink(tmp.path() / "outside", art / "linked-folder");
    fs::create_symlink(tmp.path() / "outside" / "big.bin", art / "linked-file");

    const DiskUsage u = usage();  // entry() points into it, so it must outlive the checks
    const auto* metadata = entry(u, "metadataArtwork");
    ASSERT_NE(metadata, nullptr);
    const auto listed = shell_sum(tmp.path(), "find '" + art.string() +
                                                  "' -type f -printf '%s\\n' | awk '{s+=$1; n++} END {print s\" \"n}'");
    EXPECT_EQ(listed, std::to_string(metadata->bytes) + " " + std::to_string(metadata->files));
    EXPECT_EQ(metadata->files, 2u);
    EXPECT_FALSE(metadata->incomplete);
}

TEST(DiskUsageMeasure, AnUnreadableFolderMarksItsCategoryIncomplete) {
    test::in_child([](const fs::path& tmp) {
        const fs::path root = tmp / "cache";
        write_usage_file(root / "kept.bin", 7);
        write_usage_file(root / "locked" / "hidden.bin", 1000);
        // Root reads folders whatever their permission bits say, so the locked folder would be
        // measured in full. The files change owner first, while the process still has the right to
        // do that.
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            for (const auto& p : {tmp, root, root / "kept.bin", root / "locked", root / "locked" / "hidden.bin"})
                ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
            // The group has to go before the user: after setuid the process may no longer change
            // its group.
            ASSERT_EQ(::setgid(kNobody), 0);
            ASSERT_EQ(::setuid(kNobody), 0);
        }
        fs::permissions(root / "locked", fs::perms::none);
        // A path that does not exist is simply empty and leaves the category complete; only the
        // locked folder sets the flag. The 7 bytes of kept.bin are still reported beside it.
        const DiskUsage u = measure_all({UsageCategory{"c", {root, tmp / "missing"}, {}, true, false},
                                         UsageCategory{"gone", {tmp / "missing"}, {}, true, false}});
        EXPECT_EQ(u.entries[0], (DiskUsageEntry{"c", 7, 1, false, true}));
        EXPECT_EQ(u.entries[1], (DiskUsageEntry{"gone", 0, 0, false, false}));
        // Gives access back so that the folder's contents can be deleted again.
        fs::permissions(root / "locked", fs::perms::owner_all);
    });
}

}  // namespace
}  // namespace larkspin::maintenance
