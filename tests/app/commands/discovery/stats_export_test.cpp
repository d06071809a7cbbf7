// export_stats_json through the command table: the document as jq reads it,
// and a failed write that leaves an earlier file exactly as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "app/commands/stats/stats_commands.hpp"
#include "app/commands/track/track_fixture.hpp"
#include "app/commands/wrapped/wrapped_commands.hpp"
#include "app/discovery/stats/stats_export.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/clock.hpp"
#include "core/repository/stats_rows.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/pretty_json.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {
namespace {

// Binary mode keeps the bytes as they were written. A file that cannot be opened gives an empty
// string and no failure of its own, so the later assertion on the text has to catch it.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StatsExportTest : public TrackCommandTest {
protected:
    void SetUp() override {
        TrackCommandTest::SetUp();
        commands::register_stats_commands(h.table);
        commands::register_wrapped_stats_commands(h.table);
    }
    Answer export_to(const std::filesystem::path& target, const std::string& range = "all") {
        return h.call("export_stats_json",
                      R"({"range":)" + wire::to_json(range) + R"(,"targetPath":)" + wire::to_json(target.string()) + "}");
    }
    // With -c jq prints each result compactly on a line of its own, which is why the expected
    // texts end in a newline.
    std::string jq(const std::string& filter, const std::filesystem::path& file) {
        return tool_output({"jq", "-c", filter, file.string()});
    }
    TempDir out;
};

TEST_F(StatsExportTest, TheDocumentAsJqReadsIt) {
    const auto one = track({.title = "One", .artist_id = artist("Ann")});
    // Rows one, two and four take the same track, row three has none. The three recent rows give
    // 5000 + 7000 + 100 = 12100 ms and one completed play of three. The row without a track counts
    // as a play but adds no unique track or artist.
    exec("INSERT INTO play_event (track_id, played_at, listened_ms, completed) VALUES (?, 1797681500000, 5000, 1),"
         " (?, 1797681510000, 7000, 0), (NULL, 1797681520000, 100, 0), (?, 1000, 1, 1)",
         one, one, one);  // the last one lies outside the 30 days an unknown range means
    // The pinned time fixes exported_at and also the point from which the range counts back; the
    // recent plays lie about 80 to 100 seconds before it.
    clock::ScopedTestClock clock(1'797'681'600'250);
    const auto target = out.path() / "not" / "yet" / "stats.json";  // folders made on the way
    ASSERT_TRUE(export_to(target, "").ok);
    // The unknown range is written back as given, an empty string, and not as the 30 days that
    // were applied.
    EXPECT_EQ(jq("[.schema_version, .exported_at, .range]", target), "[2,\"2026-12-19T12:00:00.250+00:00\",\"\"]\n");
    EXPECT_EQ(jq(".overview", target),
              R"({"total_plays":3,"total_ms":12100,"unique_tracks":1,"unique_artists":1,"completion_rate":0.3333333333333333})"
              "\n");
    // The first part yields one number for each top track, so the single 2 also shows that the
    // play without a track gets no entry.
    EXPECT_EQ(jq("[.top_tracks[].plays, (.top_genres|length), (.listening_by_hour|length)]", target), "[2,0,24]\n");
    EXPECT_EQ(jq("keys_unsorted", target),
              R"(["schema_version","exported_at","range","overview","top_tracks","top_artists","top_albums",)"
              R"("top_genres","listening_by_day","listening_by_hour"])"
              "\n");
    // jq hides whitespace, so the layout is checked in the raw text: two spaces for each level, an
    // empty list closed on its own line, and no newline after the last brace.
    const auto text = slurp(target);
    EXPECT_EQ(text.substr(0, 24), "{\n  \"schema_version\": 2,");
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("  \"top_genres\": [],\n"), std::string::npos);
    EXPECT_NE(text.find("\"listening_by_hour\": [\n    0,\n"), std::string::npos);

    // A second export replaces the first.
    clock.set(1'797'681'601'000);
    ASSERT_TRUE(export_to(target).ok);
    EXPECT_EQ(jq(".exported_at", target), "\"2026-12-19T12:00:01+00:00\"\n");
}

// No play is inserted, so the current time does not matter and the clock is left alone. The hours
// keep their 24 slots even then, while the days come out as an empty list.
TEST_F(StatsExportTest, ARangeWithoutPlaysExportsEmptyListsAndTwentyFourZeros) {
    const auto target = out.path() / "empty.json";
    ASSERT_TRUE(export_to(target, "7d").ok);
    EXPECT_EQ(jq("[.schema_version, .range, .overview.total_plays, .top_tracks, .top_artists, .top_albums,"
                 " .top_genres, .listening_by_day, .listening_by_hour]",
                 target),
              R"([2,"7d",0,[],[],[],[],[],[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]])"
              "\n");
    EXPECT_EQ(jq(".schema_version | type", target), "\"number\"\n");
    const auto text = slurp(target);
    EXPECT_NE(text.find("  \"top_tracks\": [],\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    \"completion_rate\": 0.0\n  },\n"), std::string::npos) << text;
}

// The artists are created as Ann, Bo, Cy but credited as Bo, Cy, Ann, so the expected order
// follows the credit positions and neither the names nor the order of creation.
TEST_F(StatsExportTest, ATrackOfThreeArtistsWithoutAlbumOrArtwork) {
    const auto ann = artist("Ann");
    const auto bo = artist("Bo");
    const auto cy = artist("Cy");
    const auto song = track({.title = "Trio", .artist_id = bo});
    credit(song, cy, 1);
    credit(song, ann, 2);
    exec("INSERT INTO play_event (track_id, played_at, listened_ms, completed) VALUES (?, 1797681500000, 5000, 1)",
         song);
    clock::ScopedTestClock clock(1'797'681'600'250);
    const auto target = out.path() / "trio.json";
    ASSERT_TRUE(export_to(target).ok);
    // The ids are one comma-joined string in the order of the names, not an array, and fields
    // without a value are present as null.
    EXPECT_EQ(jq(".top_tracks[0]", target),
              R"({"track_id":)" + std::to_string(song) + R"(,"title":"Trio","artist_id":)" + std::to_string(bo) +
                  R"(,"artist_name":"Bo, Cy, Ann","artist_ids":")" + std::to_string(bo) + "," + std::to_string(cy) +
                  "," + std::to_string(ann) +
                  R"(","album_id":null,"album_title":null,"plays":1,"listened_ms":5000,"artwork_path":null,)"
                  R"("artwork_path_1x":null,"artwork_path_2x":null})"
                  "\n");
}

// JSON has no notation for NaN or infinity, so a rate written as such would make the whole
// document unreadable to a parser.
TEST(StatsExportRecords, ACompletionRateThatIsNotFiniteIsNull) {
    for (const double rate : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const StatsOverview overview{1, 2, 1, 1, rate};
        EXPECT_EQ(wire::to_json(overview),
                  R"({"total_plays":1,"total_ms":2,"unique_tracks":1,"unique_artists":1,"completion_rate":null})");
        EXPECT_NE(wire::pretty_json(wire::to_json(overview)).find("\"completion_rate\": null\n}"), std::string::npos);
    }
}

TEST_F(StatsExportTest, AFailedWriteLeavesTheEarlierFileAsItWas) {
    const auto kept = out.path() / "kept.json";
    std::ofstream(kept) << "earlier bytes";
    std::filesystem::create_directories(out.path() / "a_folder");
    const auto into_folder = export_to(out.path() / "a_folder");
    EXPECT_FALSE(into_folder.ok);
    EXPECT_NE(into_folder.json.find("stats file write: "), std::string::npos) << into_folder.json;
    EXPECT_TRUE(std::filesystem::is_directory(out.path() / "a_folder"));

    // A path through a file cannot be made, whoever runs the test.
    const auto through_file = export_to(kept / "inner.json");
    EXPECT_FALSE(through_file.ok);
    EXPECT_NE(through_file.json.find("stats file write: "), std::string::npos) << through_file.json;
    EXPECT_EQ(slurp(kept), "earlier bytes");

    // The skip ends the test, so it stands after the cases that hold for the superuser too.
    if (::geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop the superuser";
    // Mode 0500 forbids new entries in the folder but leaves kept.json itself writable. A refusal
    // therefore shows that the export does not simply open the old file and overwrite it. The mode
    // is restored before the checks, so the folder can be removed again at the end.
    ASSERT_EQ(::chmod(out.path().c_str(), 0500), 0);
    const auto read_only = export_to(kept);
    ::chmod(out.path().c_str(), 0700);
    EXPECT_FALSE(read_only.ok);
    EXPECT_NE(read_only.json.find("stats file write: "), std::string::npos) << read_only.json;
    EXPECT_EQ(slurp(kept), "earlier bytes");
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
}

// The prefix tells the causes apart: an error the writer returns is a failed file write, an
// exception out of it a failed task. A thrown value that is no std::exception, such as the 7,
// carries no message and reads "unknown exception".
TEST(StatsExportFile, AFailedWriteAndAWriteTaskThatDidNotCompleteReadApart) {
    using discovery::stats::StatsFileWriter;
    const StatsFileWriter refused = [](const std::filesystem::path&, std::span<const std::uint8_t>) {
        return tl::expected<void, IoError>(tl::unexpect, IoError{"no space left", {}});
    };
    const StatsFileWriter thrown = [](const std::filesystem::path&, std::span<const std::uint8_t>)
        -> tl::expected<void, IoError> { throw std::runtime_error("cut short"); };
    const StatsFileWriter odd = [](const std::filesystem::path&, std::span<const std::uint8_t>)
        -> tl::expected<void, IoError> { throw 7; };
    const std::pair<const StatsFileWriter*, const char*> cases[] = {
        {&refused, "stats file write: no space left"},
        {&thrown, "stats write task: cut short"},
        {&odd, "stats write task: unknown exception"},
    };
    TempDir out;
    const auto target = out.path() / "stats.json";
    for (const auto& [writer, text] : cases) {
        SCOPED_TRACE(text);
        auto done = discovery::stats::write_stats_file(target, "{}", *writer);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().to_string(), text);
    }
    // The real writer succeeds on the same target, and the text arrives byte for byte with no
    // newline added.
    ASSERT_TRUE(discovery::stats::write_stats_file(target, "{\n  \"a\": 1\n}", atomic_write::write_file));
    EXPECT_EQ(slurp(target), "{\n  \"a\": 1\n}");
}

}  // namespace
}  // namespace larkspin::test
