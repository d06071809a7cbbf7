// The matching of new files to the rows they may take over, on real files: the
// same moves as a plain file-by-row comparison over many small random cases, work
// that grows with files plus rows when thousands share one size, and a stop that
// ends it with nothing to move.
#include "app/scan/moved_match.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/scan/moved.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"
#include "moved_files.hpp"

namespace larkspin::scan::moved {
namespace {

namespace fs = std::filesystem;
using test_files::content;
using test_files::put;

// The hashes read as the matching must read them.
struct ReferenceReads {
    std::uint64_t quick = 0;
    std::uint64_t full = 0;
};

// The moves as the rule states them, file by row: every row of a file's size is
// asked of the disk whether it may move to the file.
std::vector<MovedFile> reference_moves(const std::vector<NewFile>& files, const std::vector<MoveCandidate>& rows,
                                       ReferenceReads& reads) {
    std::map<std::int64_t, int> claims;
    std::vector<std::pair<std::string, std::vector<const MoveCandidate*>>> matched;
    for (const NewFile& file : files) {
        const std::string text = scanner::extract::path_text(file.path);
        std::vector<const MoveCandidate*> eligible;
        for (const MoveCandidate& row : rows)
            if (row.file_size == file.size && row.file_path != text && is_eligible_candidate(file, row, CandidateFacts{}))
                eligible.push_back(&row);
        if (eligible.empty()) continue;
        ++reads.quick;
        const auto quick = scanner::extract::quick_file_hash(file.path);
        if (!quick) continue;
        std::optional<std::string> full;
        if (std::any_of(eligible.begin(), eligible.end(), [&](const MoveCandidate* row) { return row->file_hash != *quick; })) {
            ++reads.full;
            if (auto whole = scanner::extract::full_file_hash(file.path)) full = *whole;
        }
        std::vector<const MoveCandidate*> matching;
        for (const MoveCandidate* row : eligible)
            if (row->file_hash == *quick || (full && row->file_hash == *full)) matching.push_back(row);
        for (const MoveCandidate* row : matching) ++claims[row->id];
        matched.emplace_back(text, std::move(matching));
    }
    std::vector<MovedFile> moves;
    for (auto& [text, matching] : matched) {
        if (matching.size() != 1 || claims[matching.front()->id] != 1) continue;
        const MoveCandidate& row = *matching.front();
        moves.push_back({row.id, row.album_id, row.file_path, text, row.file_hash, row.file_modified, row.added_at});
    }
    return moves;
}

// Folders of every kind a row can lie in, and the contents that the files and
// rows of a case draw from: two sizes, three contents of each.
struct MatchWorld {
    test::TempDir dir;
    fs::path music = dir.path() / "music";
    fs::path other = dir.path() / "other";
    fs::path drive = dir.path() / "drive";  // marked as an unmounted drive
    fs::path unplugged = dir.path() / "unplugged";
    fs::path link = dir.path() / "via_link";  // the music folder by another path
    static constexpr std::size_t kSizes[] = {3000, 5000};
    static constexpr int kSeeds = 3;
    std::map<std::pair<std::size_t, int>, std::pair<std::string, std::string>> hashes;  // quick, full

    MatchWorld() {
        for (const fs::path& folder : {music, other, drive}) fs::create_directories(folder);
        fs::create_directory_symlink(music, link);
        for (std::size_t size : kSizes)
            for (int seed = 0; seed < kSeeds; ++seed) {
                const fs::path scratch = dir.path() / "scratch";
                put(scratch, content(seed, size));
                hashes[{size, seed}] = {scanner::extract::quick_file_hash(scratch).value(),
                                        scanner::extract::full_file_hash(scratch).value()};
            }
    }
};

// One random case in a fresh folder of `world`: up to six new files (some of
// them gone before they are read, some with names that are not text) and up to eight rows of their sizes.
struct MatchCase {
    std::vector<NewFile> files;
    std::vector<MoveCandidate> rows;
};

MatchCase random_case(MatchWorld& world, std::mt19937& random, int number) {
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const std::string tag = "c" + std::to_string(number);
    MatchCase c;
    const int file_count = pick(7);
    for (int i = 0; i < file_count; ++i) {
        const std::size_t size = MatchWorld::kSizes[pick(2)];
        // Some names are not text: their path text, with the byte replaced, names
        // no file on the disk.
        const fs::path file = world.music / tag / ("f" + std::to_string(i) + (pick(6) == 0 ? "\xff" : "") + ".flac");
        if (pick(8) != 0) put(file, content(pick(MatchWorld::kSeeds), size));
        c.files.push_back({file, static_cast<std::int64_t>(size)});
    }
    const int row_count = pick(9);
    std::vector<std::int64_t> ids;
    for (int j = 0; j < row_count; ++j) ids.push_back(1000 + 7 * j);
    std::shuffle(ids.begin(), ids.end(), random);
    for (int j = 0; j < row_count; ++j) {
        const std::size_t size = MatchWorld::kSizes[pick(2)];
        const int seed = pick(MatchWorld::kSeeds);
        const auto& [quick, full] = world.hashes.at({size, seed});
        const int hash_kind = pick(6);
        const std::string hash = hash_kind < 3 ? quick : hash_kind < 5 ? full : "not a hash";
        const int folder_kind = pick(10);
        const fs::path root = folder_kind < 6 ? world.music
                              : folder_kind < 8 ? world.other
                              : folder_kind < 9 ? world.drive
                                                : world.unplugged;
        const std::string name = tag + "-r" + std::to_string(j) + ".flac";
        fs::path old_path = root / tag / ("gone-" + name);
        const int path_kind = pick(10);
        const bool some_file = !c.files.empty();
        const fs::path& one_file = some_file ? c.files[static_cast<std::size_t>(pick(static_cast<int>(c.files.size())))].path
                                             : world.music;
        if (path_kind == 0 && root != world.unplugged) {
            old_path = root / tag / ("still-" + name);  // another file that is still there
            put(old_path, content(seed, size));
        } else if (path_kind == 1 && some_file) {
            old_path = world.link / one_file.lexically_relative(world.music);  // the new file by another path
        } else if (path_kind == 2 && some_file) {
            old_path = one_file;  // the new file's own path
        } else if (path_kind == 3 && some_file) {
            old_path = scanner::extract::path_text(one_file);  // the new file's path text
        } else if (path_kind == 4) {
            old_path = root / std::string(300, 'x') / name;  // cannot be checked
        }
        c.rows.push_back(MoveCandidate{ids[static_cast<std::size_t>(j)], old_path.string(), static_cast<std::int64_t>(size),
                                       hash, 100 + j, 200 + j, j % 2 == 0 ? std::optional<std::int64_t>(j) : std::nullopt,
                                       root.string(), root == world.drive});
    }
    return c;
}

TEST(MovedMatch, RandomCasesMoveAsTheFileByRowRuleSays) {
    MatchWorld world;
    std::mt19937 random(20260511);
    std::size_t moved_cases = 0;
    for (int number = 0; number < 400; ++number) {
        const MatchCase c = random_case(world, random, number);
        ReferenceReads expected_reads;
        const std::vector<MovedFile> expected = reference_moves(c.files, c.rows, expected_reads);
        MatchWork work;
        const auto moves = match_moved_files(c.files, c.rows, {}, &work);
        ASSERT_TRUE(moves.has_value()) << "case " << number;
        EXPECT_EQ(*moves, expected) << "case " << number;
        EXPECT_EQ(work.quick_hashes.load(), expected_reads.quick) << "case " << number;
        EXPECT_EQ(work.full_hashes.load(), expected_reads.full) << "case " << number;
        if (!expected.empty()) ++moved_cases;
    }
    // The cases are not all empty ones.
    EXPECT_GT(moved_cases, 40u);
}

// Thousands of new files of one size against as many rows of it, in the shapes
// that used to cost files times rows.
TEST(MovedMatch, WorkGrowsWithFilesPlusRowsWhenAllShareOneSize) {
    constexpr int kFiles = 2000;
    constexpr std::size_t kBytes = 512;
    struct Case {
        const char* what;
        bool distinct;     // each file its own content (else one content for all)
        bool rows_present; // the rows' old files are still there (an interrupted first scan)
        std::size_t moves;
        std::uint64_t quick;
        std::uint64_t full;
    };
    const Case cases[] = {
        {"copies of one file, their rows gone", false, false, 0, kFiles, 0},
        {"fixed-length files, their rows gone", true, false, kFiles, kFiles, kFiles},
        {"files beside rows whose files are still there", true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path music = dir.path() / "music";
        std::vector<NewFile> files;
        std::vector<MoveCandidate> rows;
        for (int k = 0; k < kFiles; ++k) {
            const fs::path file = music / "new" / ("n" + std::to_string(k) + ".flac");
            const auto bytes = content(c.distinct ? k : 0, kBytes);
            put(file, bytes);
            files.push_back({file, static_cast<std::int64_t>(kBytes)});
            fs::path old_path = music / "old" / ("o" + std::to_string(k) + ".flac");
            if (c.rows_present) put(old_path, bytes);
            rows.push_back(MoveCandidate{k + 1, old_path.string(), static_cast<std::int64_t>(kBytes),
                                         scanner::extract::quick_file_hash(file).value(), 1, 1, std::nullopt,
                                         music.string(), false});
        }
        MatchWork work;
        const auto moves = match_moved_files(files, rows, {}, &work);
        ASSERT_TRUE(moves.has_value()) << c.what;
        EXPECT_EQ(moves->size(), c.moves) << c.what;
        EXPECT_EQ(work.quick_hashes.load(), c.quick) << c.what;
        EXPECT_EQ(work.full_hashes.load(), c.full) << c.what;
        // A file by row comparison would look at 4,000,000 pairs.
        EXPECT_LE(work.rows_looked_at.load(), static_cast<std::uint64_t>(kFiles) * 2) << c.what;
    }
}

TEST(MovedMatch, AStopEndsTheMatchingWithNothingToMove) {
    constexpr int kFiles = 2000;
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    std::vector<NewFile> files;
    std::vector<MoveCandidate> rows;
    for (int k = 0; k < kFiles; ++k) {
        const fs::path file = music / ("n" + std::to_string(k) + ".flac");
        put(file, content(k, 1024));
        files.push_back({file, 1024});
        rows.push_back(MoveCandidate{k + 1, (music / ("gone" + std::to_string(k))).string(), 1024,
                                     scanner::extract::quick_file_hash(file).value(), 1, 1, std::nullopt,
                                     music.string(), false});
    }
    // The stop comes while the files are read: the rest are left unread.
    std::atomic<int> asked{0};
    MatchWork work;
    const auto stopped = match_moved_files(files, rows, [&] { return asked.fetch_add(1) < kFiles / 2; }, &work);
    EXPECT_FALSE(stopped.has_value());
    EXPECT_LT(work.quick_hashes.load(), static_cast<std::uint64_t>(kFiles));

    // Through the whole detection on a real database: nothing moves.
    test::ProfileDb db;
    const std::int64_t library = db.library("Main");
    const std::int64_t folder = db.folder(library, music.string());
    std::vector<std::string> paths;
    for (int k = 0; k < kFiles; ++k) {
        db.exec("INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
                " duration_ms, added_at, is_available) VALUES (?, ?, ?, ?, 1024, 1, 'Song', 1000, 1, 1)",
                library, folder, rows[static_cast<std::size_t>(k)].file_path, rows[static_cast<std::size_t>(k)].file_hash);
        paths.push_back(files[static_cast<std::size_t>(k)].path.string());
    }
    for (int after : {0, 3, 50, 200}) {
        std::atomic<int> calls{0};
        auto moves = detect_moved_files(paths, db.pool(), library, folder, [&] { return calls.fetch_add(1) < after; });
        ASSERT_TRUE(moves) << moves.error().to_string();
        EXPECT_TRUE(moves->empty()) << "stopped after " << after;
        EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE instr(file_path, ?) = 1", (music / "gone").string()),
                  kFiles)
            << "stopped after " << after;
    }
    auto moves = detect_moved_files(paths, db.pool(), library, folder, {});
    ASSERT_TRUE(moves) << moves.error().to_string();
    EXPECT_EQ(moves->size(), static_cast<std::size_t>(kFiles));
}

}  // namespace
}  // namespace larkspin::scan::moved
