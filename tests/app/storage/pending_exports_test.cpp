// The record of running exports: each export notes its target for as long as it
// runs, so that the next start after a kill knows where its partial lies.
#include "app/storage/pending_exports.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::storage {
namespace {

namespace fs = std::filesystem;

TEST(PendingExports, EachExportNotesItsTargetWhileItRunsAndAStartTakesWhatIsLeft) {
    test::TempDir dir;
    const fs::path record = dir.path() / kPendingExportsRecord;
    const fs::path target = dir.path() / "out" / "Ann.larkspin";
    {
        const PendingExport first(dir.path(), target);
        EXPECT_EQ(test::read_text(record), "[\"" + target.string() + "\"]");
        {
            // A second export of the same target keeps a note of its own.
            const PendingExport second(dir.path(), target);
            EXPECT_EQ(test::read_text(record), "[\"" + target.string() + "\",\"" + target.string() + "\"]");
        }
        EXPECT_EQ(test::read_text(record), "[\"" + target.string() + "\"]");
    }
    EXPECT_FALSE(fs::exists(record));

    // What a killed export leaves is its note, read once and gone.
    std::ofstream(record) << "[\"" + target.string() + "\"]";
    EXPECT_EQ(take_unfinished_exports(dir.path()), std::vector<fs::path>{target});
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(take_unfinished_exports(dir.path()).empty());

    // A record that is not a list of paths is dropped.
    std::ofstream(record) << "{\"no\":1}";
    EXPECT_TRUE(take_unfinished_exports(dir.path()).empty());
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace larkspin::storage
