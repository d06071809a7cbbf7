/*
 * Builds small folder trees in temporary directories, hands them to plan_import and checks the
 * plan that comes back: what would be copied where, which lyrics travel as companions, and which
 * drops are counted, refused, cut off or cancelled. Whole plans are compared through a map of
 * relative paths, while order and limits are checked on the raw entries. Directory order is up to
 * the file system, so tests that depend on it repeat the walk with walk_tree and derive their
 * expectation from it. The limit tests need thousands of empty files, and the largest such folder
 * is shared.
 */
#include "app/drop_import/plan.hpp"

#include <gtest/gtest.h>

#include <map>

#include "app/drop_import/extensions.hpp"
#include "app/drop_import/tree_walk.hpp"
#include "drop_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::drop_import {
namespace {

using namespace testing;

// For tests in which planning has to run to its end; the cancellation tests pass their own
// callbacks.
const IsCancelled kNeverCancelled = [] { return false; };

// Entries keyed by destination relative to the import folder, with their
// sources and companions relative to `src`.
struct PlannedCopy {
    std::string source;
    std::vector<std::string> companions;
    bool operator==(const PlannedCopy&) const = default;
};

// The map sorts by destination, so a comparison ignores the order of entries but not the order of
// companions within one. Two entries with the same destination would collapse into the later one,
// so a test that cares about the number also checks plan.entries.size().
std::map<std::string, PlannedCopy> by_destination(const DropPlan& plan, const fs::path& import, const fs::path& src) {
    std::map<std::string, PlannedCopy> out;
    for (const auto& e : plan.entries) {
        // fs::relative resolves symlinks on both sides first, so the result holds even if the
        // temporary directory is itself reached through a link. A source outside src would show up
        // with a leading "..".
        PlannedCopy copy{fs::relative(e.source, src).string(), {}};
        for (const auto& c : e.companions) copy.companions.push_back(fs::relative(c, src).string());
        // The import folder need not exist here: the part of the path that is missing is compared
        // as written.
        out[fs::relative(e.destination, import).string()] = copy;
    }
    return out;
}

TEST(DropPlan, FolderKeepsItsShapeAndPairsLyricsWithTheirAudio) {
    test::TempDir tmp;
    const fs::path src = tmp.path() / "src";
    const fs::path import = tmp.path() / "Music" / "Larkspin";
    const fs::path album = src / "Album";
    put_audio(album / "song.flac", "song.flac");
    // Differs from song.flac in the case of both stem and extension, and still has to become its
    // companion.
    put_text(album / "Song.LRC", "[00:00.00]la");
    put_text(album / "orphan.lrc", "[00:00.00]lo");
    put_text(album / "cover.jpg", "jpeg");
    put_text(album / "readme.txt", "hello");
    // An audio extension on content that is not audio: the file is left out of the expected map,
    // yet plan.errors stays 0.
    put_text(album / "broken.ape", "not monkey's audio");
    put_audio(album / "sub" / "deep.mp3", "deep.mp3");
    put_text(album / "sub" / "deep.ttml", "<tt/>");
    // Shares its stem with song.flac but lies in another folder, so it becomes an entry of its own
    // instead of a companion.
    put_text(album / "other" / "song.lrc", "[00:00.00]elsewhere");
    // Links inside a dropped folder lead out of it and are never followed.
    put_audio(tmp.path() / "outside" / "secret.flac", "song.flac");
    // Both links lead to the same audio sample that is planned elsewhere, so following either one
    // would add an entry and break the comparison below.
    fs::create_directory_symlink(tmp.path() / "outside", album / "linked-folder");
    fs::create_symlink(tmp.path() / "outside" / "secret.flac", album / "linked.flac");

    const std::vector<fs::path> dropped = {album};
    const auto plan = plan_import(dropped, import, {}, kNeverCancelled);

    const std::map<std::string, PlannedCopy> expected = {
        {"Album/song.flac", {"Album/song.flac", {"Album/Song.LRC"}}},
        {"Album/cover.jpg", {"Album/cover.jpg", {}}},
        {"Album/sub/deep.mp3", {"Album/sub/deep.mp3", {"Album/sub/deep.ttml"}}},
        {"Album/orphan.lrc", {"Album/orphan.lrc", {}}},
        {"Album/other/song.lrc", {"Album/other/song.lrc", {}}},
    };
    EXPECT_EQ(by_destination(plan, import, src), expected);
    EXPECT_EQ(plan.errors, 0u);
    EXPECT_FALSE(plan.truncated);
    EXPECT_FALSE(plan.cancelled);
    // Audio and pictures come first, in walk order; left-over lyrics after them.
    ASSERT_EQ(plan.entries.size(), 5u);
    // The two audio files and the picture fill indexes 0 to 2 in whatever order the walk met them,
    // which leaves 3 and 4 for the two unpaired lyrics files.
    EXPECT_TRUE(has_extension_in(plan.entries[3].source, kLyricsExtensions));
    EXPECT_TRUE(has_extension_in(plan.entries[4].source, kLyricsExtensions));
}

// The import folder's scan could not store a copy whose path is not UTF-8, so
// such files are refused before anything is copied; other files named with bytes
// of every kind go on.
TEST(DropPlan, FilesWhoseNamesAreNotUtf8AreRefusedWithTheirNames) {
    test::TempDir tmp;
    const fs::path src = tmp.path() / "src";
    const fs::path import = tmp.path() / "Music" / "Larkspin";
    const fs::path album = src / "Album";
    // The byte 0xFF occurs in no valid UTF-8 text. The hex escape ends here only because n is not
    // a hex digit; a following letter from a to f would be read as part of it.
    put_audio(album / "bad\xFFname.flac", "song.flac");
    put_text(album / "bad\xFFname.lrc", "[00:00.00]la");
    // The bad byte sits in the folder name, so the whole path has to be checked and not just the
    // file's own name.
    put_text(album / "odd\xFE" / "cover.jpg", "jpeg");
    put_text(album / "notes\xFF.txt", "not planned either way");
    // A line break is valid UTF-8, so this file is planned like any other.
    put_audio(album / "new\nline.flac", "song.flac");
    auto& log = test::LogCapture::instance();
    // The log quotes field values, writing the escape's backslash as two.
    const std::string refusal = (album / "bad\\\\xFFname.flac").string() +
                                ": the file name is not valid UTF-8; rename the file to add it";
    // The log capture is a single shared instance, so the test compares against the count before
    // planning instead of expecting exactly one line.
    const std::size_t before = log.count(refusal);

    const std::vector<fs::path> dropped = {album};
    const auto plan = plan_import(dropped, import, {}, kNeverCancelled);

    const std::map<std::string, PlannedCopy> expected = {{"Album/new\nline.flac", {"Album/new\nline.flac", {}}}};
    EXPECT_EQ(by_destination(plan, import, src), expected);
    // The audio file, its lyrics and the picture in the odd folder make three. The text file has a
    // bad name too but is not counted, since its type is not planned.
    EXPECT_EQ(plan.errors, 3u);
    EXPECT_EQ(log.count(refusal), before + 1);
}

// Two audio files compete for one lyrics file, and just one of them may get it.
TEST(DropPlan, LyricsGoWithTheLastSameNamedAudioFileTheWalkMet) {
    test::TempDir tmp;
    const fs::path folder = tmp.path() / "Two";
    put_audio(folder / "song.flac", "song.flac");
    put_audio(folder / "song.mp3", "deep.mp3");
    put_text(folder / "song.lrc", "l");
    fs::path last_audio;
    // The folder is not changed between this walk and the one inside plan_import, so both are
    // expected to meet the files in the same order.
    walk_tree(folder, [&](const WalkEntry& e) {
        // The kind test leaves out the folder itself, which the walk reports as well.
        if (e.path.extension() != ".lrc" && e.kind == WalkEntryKind::RegularFile) last_audio = e.path;
        return WalkStep::Continue;
    });

    const std::vector<fs::path> dropped = {folder};
    const auto plan = plan_import(dropped, tmp.path() / "import", {}, kNeverCancelled);
    ASSERT_EQ(plan.entries.size(), 2u);
    for (const auto& e : plan.entries) {
        // The other audio file must have no companions at all, so lyrics given to both would fail
        // here.
        const auto expected = e.source == last_audio ? std::vector<fs::path>{folder / "song.lrc"} : std::vector<fs::path>{};
        EXPECT_EQ(e.companions, expected) << e.source;
    }
}

TEST(DropPlan, LoneFilesTakeOnlyAudioWithSameNamedLyrics) {
    test::TempDir tmp;
    const fs::path src = tmp.path() / "src";
    const fs::path import = tmp.path() / "import";
    put_audio(src / "track.flac", "song.flac");
    put_text(src / "track.lrc", "l");
    put_text(src / "track.ttml", "t");
    put_text(src / "lone.lrc", "l");
    put_text(src / "lone.jpg", "j");
    put_text(src / "lone.txt", "t");

    // Lyrics, a picture and a text file dropped on their own, and a path that does not exist, all
    // yield no entry. Only the audio file does, and it lands directly in the import folder with
    // both lyrics files.
    const std::vector<fs::path> dropped = {src / "lone.lrc", src / "lone.jpg", src / "lone.txt",
                                           src / "missing.flac", src / "track.flac"};
    const auto plan = plan_import(dropped, import, {}, kNeverCancelled);
    const std::map<std::string, PlannedCopy> expected = {
        {"track.flac", {"track.flac", {"track.lrc", "track.ttml"}}},
    };
    EXPECT_EQ(by_destination(plan, import, src), expected);
    // The counters are unsigned, so a sum of zero means that the ignored paths raised none of
    // them.
    EXPECT_EQ(plan.in_library + plan.refused + plan.errors, 0u);
}

TEST(DropPlan, PathsRelatedToLibraryOrImportFoldersAreCountedNotPlanned) {
    test::TempDir tmp;
    const fs::path music = tmp.path() / "Music";
    const fs::path import = music / "Larkspin";
    const fs::path library = tmp.path() / "Library";
    // The folders hold real files, so an empty plan below comes from where the path lies and not
    // from a lack of anything to copy.
    put_audio(library / "Album" / "song.flac", "song.flac");
    put_audio(import / "Old" / "song.flac", "song.flac");
    put_audio(tmp.path() / "Outer" / "Library2" / "x.flac", "song.flac");
    fs::create_directory_symlink(library / "Album", tmp.path() / "album-link");
    const std::vector<std::string> libraries = {library.string(), (tmp.path() / "Outer" / "Library2").string()};

    struct Case {
        fs::path dropped;
        std::uint32_t in_library;
        std::uint32_t refused;
    };
    // A path at or below a library or the import folder counts as in_library; one that contains
    // such a folder is refused. The last case spells the library as Library/Album/.., so paths
    // must be compared resolved and not as text.
    const Case cases[] = {
        {library, 1, 0},                          // a library folder itself
        {library / "Album", 1, 0},                // inside one
        {library / "Album" / "song.flac", 1, 0},  // a file inside one
        {import, 1, 0},                           // the import folder
        {import / "Old", 1, 0},                   // inside the import folder
        {music, 0, 1},                            // holds the import folder
        {tmp.path() / "Outer", 0, 1},             // holds a library folder
        {tmp.path() / "album-link", 1, 0},        // a link into a library folder
        {tmp.path() / "." / "Library" / "Album" / "..", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped.string());
        // One path per plan, so that each counter belongs to a single case.
        const std::vector<fs::path> dropped = {c.dropped};
        const auto plan = plan_import(dropped, import, libraries, kNeverCancelled);
        EXPECT_TRUE(plan.entries.empty());
        EXPECT_EQ(plan.in_library, c.in_library);
        EXPECT_EQ(plan.refused, c.refused);
    }
}

TEST(DropPlan, DroppedNamesNeverClimbOutOfTheImportFolder) {
    // Trailing slashes and a final dot are skipped, but a final ".." gives no name even where one
    // could be worked out: "/a/b/../" means /a and still yields nullopt.
    const std::pair<fs::path, std::optional<fs::path>> cases[] = {
        {"/", std::nullopt},          {"/a/b", fs::path("b")},   {"/a/b/", fs::path("b")},
        {"/a/b/.", fs::path("b")},    {"/a/..", std::nullopt},    {"/a/b/../", std::nullopt},
        {"relative", fs::path("relative")},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(dropped_name(path), name) << path;
}

TEST(DropPlan, CompanionKeysPairByFolderAndStemWithoutCase) {
    EXPECT_EQ(companion_key("/m/Album/Song.LRC"), companion_key("/m/Album/song.flac"));
    EXPECT_NE(companion_key("/m/Album/Song.lrc"), companion_key("/m/Other/song.flac"));
    // Only the stem is lowered, and beyond ASCII too: ÉTÉ becomes été while the folder keeps its
    // Ä.
    EXPECT_EQ(companion_key("/m/Ä/ÉTÉ.lrc"), (std::pair<std::string, std::string>{"/m/Ä", "été"}));
    EXPECT_EQ(companion_key("song.flac"), std::nullopt);  // no folder

    // Only the last extension counts, in any case. A bare "lrc", an empty extension and one with
    // an invalid byte simply do not match.
    const std::pair<fs::path, bool> lyrics[] = {
        {"a.lrc", true}, {"a.LRC", true}, {"a.Ttml", true}, {"a.lrc.txt", false},
        {"lrc", false},  {"a.", false},   {"a.lr\xff", false},
    };
    for (const auto& [path, expected] : lyrics) EXPECT_EQ(has_extension_in(path, kLyricsExtensions), expected) << path;
}

TEST(DropPlan, CancellationBeforeAPathOrInsideAWalkStopsPlanning) {
    test::TempDir tmp;
    const fs::path folder = tmp.path() / "Many";
    // More than 256 files, so that the walk is sure to reach its next cancellation check.
    for (int i = 0; i < 400; ++i) put_text(folder / ("p" + std::to_string(i) + ".jpg"), "j");
    put_text(folder / "late.lrc", "l");
    const std::vector<fs::path> dropped = {folder};

    const auto at_once = plan_import(dropped, tmp.path() / "import", {}, [] { return true; });
    EXPECT_TRUE(at_once.cancelled);
    EXPECT_TRUE(at_once.entries.empty());

    // The first question comes before the folder, the next after 256 walked entries.
    int asked = 0;
    // Answers false the first time and true the second.
    const auto in_walk = plan_import(dropped, tmp.path() / "import", {}, [&] { return ++asked > 1; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(in_walk.cancelled);
    // 255 entries were looked at, the folder itself first, so 254 files;
    // the lyrics file among them, if the walk met it, was dropped.
    std::size_t lyrics_met = 0;
    // Repeats the cut-off walk to learn whether the lyrics file was within its reach. The 256th
    // entry stops it before being looked at, so the folder and 254 files are seen.
    walk_tree(folder, [&, walked = 0](const WalkEntry& e) mutable {
        if (++walked == 256) return WalkStep::Stop;
        lyrics_met += e.path.filename() == "late.lrc" ? 1 : 0;
        return WalkStep::Continue;
    });
    EXPECT_EQ(in_walk.entries.size(), 254u - lyrics_met);
    for (const auto& e : in_walk.entries) EXPECT_FALSE(has_extension_in(e.source, kLyricsExtensions));
}

TEST(DropPlan, StopsAtTwentyThousandPlannedEntries) {
    test::TempDir tmp;
    const fs::path folder = tmp.path() / "Pictures";
    fs::create_directories(folder);
    // The <= makes 20,001 pictures, one too many. Each temporary stream closes at once, so no file
    // handles pile up.
    for (std::size_t i = 0; i <= kMaxPlannedEntries; ++i) std::ofstream(folder / ("p" + std::to_string(i) + ".jpg"));
    // The second folder comes after the limit is reached, so its song must not be planned.
    const std::vector<fs::path> dropped = {folder, tmp.path() / "more"};
    put_audio(tmp.path() / "more" / "song.flac", "song.flac");

    const auto plan = plan_import(dropped, tmp.path() / "import", {}, kNeverCancelled);
    EXPECT_EQ(plan.entries.size(), kMaxPlannedEntries);
    EXPECT_TRUE(plan.truncated);
    EXPECT_FALSE(plan.cancelled);
}

TEST(DropPlan, LeftOverLyricsArePlannedBeyondTheEntryLimit) {
    test::TempDir tmp;
    const fs::path folder = tmp.path() / "Pictures";
    fs::create_directories(folder);
    for (std::size_t i = 0; i < kMaxPlannedEntries - 1; ++i) std::ofstream(folder / ("p" + std::to_string(i) + ".jpg"));
    // Two orphan lyrics files: whatever the walk order, the limit is only reached
    // after the walk (19,999 pictures), so both are planned on top.
    put_text(folder / "a.lrc", "a");
    put_text(folder / "b.lrc", "b");

    const std::vector<fs::path> dropped = {folder};
    const auto plan = plan_import(dropped, tmp.path() / "import", {}, kNeverCancelled);
    // 19,999 pictures and two lyrics files make 20,001, so kMaxPlannedEntries is no upper bound on
    // entries.size().
    EXPECT_EQ(plan.entries.size(), kMaxPlannedEntries + 1);
    EXPECT_FALSE(plan.truncated);
}

}  // namespace
}  // namespace larkspin::drop_import

namespace larkspin::drop_import {
namespace {

using namespace testing;

// A folder of 199,997 empty text files: walking it meets 199,998 entries with
// the folder itself, one short of the walk limit with one more folder.
const fs::path& nearly_walk_limit_folder() {
    // Made on first use and kept for the process. If the lambda throws, the static stays unset and
    // the next call tries again.
    static const fs::path folder = [] {
        constexpr std::uint64_t kFiles = kMaxWalkedEntries - 2;
        // The count is part of the recipe, so a changed limit also changes the text given to
        // cached_fixture.
        const std::string recipe = std::to_string(kFiles) + " empty files t<n>.txt in one folder";
        auto made = test::cached_fixture("drop-import-walk-limit", recipe, [&](const fs::path& dir) {
            for (std::uint64_t i = 0; i < kFiles; ++i) {
                std::ofstream out(dir / ("t" + std::to_string(i) + ".txt"));
                if (!out) return false;
            }
            return true;
        });
        if (!made) throw std::runtime_error(made.error());
        return *made;
    }();
    return folder;
}

TEST(DropPlan, TheWalkLimitCountsEntriesOverAllDroppedFolders) {
    test::TempDir tmp;
    const fs::path big = nearly_walk_limit_folder();
    fs::create_directories(tmp.path() / "empty");
    put_audio(tmp.path() / "one" / "a.flac", "song.flac");

    // 199,998 + the empty folder: exactly at the limit, nothing cut.
    const std::vector<fs::path> at_limit = {big, tmp.path() / "empty"};
    // The text files are walked but not planned, so entries stays empty and only truncated tells
    // whether the limit was passed.
    const auto within = plan_import(at_limit, tmp.path() / "import", {}, kNeverCancelled);
    EXPECT_FALSE(within.truncated);
    EXPECT_TRUE(within.entries.empty());

    // 199,998 + a folder + its file: the file is the 200,000th entry and is cut.
    const std::vector<fs::path> over_limit = {big, tmp.path() / "one"};
    const auto over = plan_import(over_limit, tmp.path() / "import", {}, kNeverCancelled);
    EXPECT_TRUE(over.truncated);
    EXPECT_TRUE(over.entries.empty());

    // On its own the small folder is planned as usual.
    const std::vector<fs::path> alone = {tmp.path() / "one"};
    // Shows that a.flac can be planned, so its absence above is due to the limit.
    EXPECT_EQ(plan_import(alone, tmp.path() / "import", {}, kNeverCancelled).entries.size(), 1u);
}

}  // namespace
}  // namespace larkspin::drop_import
