// The exact JSON of the records long library jobs report with: keys in order,
// absent values as null, file counters as plain integers beyond 32 bits.
#include <gtest/gtest.h>

#include "app/drop_import/report.hpp"
#include "app/scan/scan_records.hpp"
#include "core/lyrics/prefetch_progress.hpp"
#include "core/wire/codec.hpp"

namespace larkspin {
namespace {

TEST(ProgressRecords, WrittenWithEveryKeyInOrder) {
    scan::ScanProgress before_first_dir;
    before_first_dir.folder_id = 3;
    before_first_dir.current = 5'000'000'000ULL;
    before_first_dir.total = 5'000'000'001ULL;
    EXPECT_EQ(wire::to_json(before_first_dir),
              R"({"folder_id":3,"current":5000000000,"total":5000000001,"added":0,"updated":0,"skipped":0,)"
              R"("errors":0,"done":false,"cancelled":false,"current_dir":null})");

    scan::RescanResult rescan{7, 1, 10, 2, 3, 4, 1, 5, 6, true};
    EXPECT_EQ(wire::to_json(rescan),
              R"({"library_id":7,"folders":1,"scanned":10,"added":2,"updated":3,"skipped":4,"errors":1,)"
              R"("removed":5,"moved":6,"cancelled":true})");

    lyrics::LyricsPrefetchProgress idle{4, 9, 2, 1, 1, std::nullopt};
    EXPECT_EQ(wire::to_json(idle),
              R"({"processed":4,"total":9,"hits":2,"misses":1,"failed":1,"current_title":null})");
    idle.current_title = "Ünder \"Blue\"";
    EXPECT_NE(wire::to_json(idle).find(R"("current_title":"Ünder \"Blue\"")"), std::string::npos);

    // A drop of nothing importable: every count 0 and no scan.
    drop_import::DropImportResult nothing;
    nothing.folder = "/music/Larkspin";
    EXPECT_EQ(wire::to_json(nothing),
              R"({"folder":"/music/Larkspin","copied":0,"already_copied":0,"in_library":0,"refused":0,)"
              R"("errors":0,"truncated":false,"cancelled":false,"scan":null})");
}

}  // namespace
}  // namespace larkspin
