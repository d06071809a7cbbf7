// Moved-file detection against a real profile database and real files: which
// rows follow a new file, which never do, and how a run commits.
#include "app/scan/moved.hpp"
#include "app/scan/moved_match.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/repository/profile_fixture.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "support/byte_files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "moved_files.hpp"
#include "support/tool_output.hpp"
#include "support/log_value.hpp"

namespace larkspin::scan::moved {
namespace {

namespace fs = std::filesystem;
using test_files::content;
using test_files::put;

// A failed read is recorded as a test failure and the test goes on, because gtest's ASSERT macros
// return without a value and so cannot stand in a function that returns a string.
std::string quick_hash(const fs::path& file) {
    auto hash = scanner::extract::quick_file_hash(file);
    EXPECT_TRUE(hash.has_value());
    return hash.value_or("");
}

// A profile database with one library whose folder is the "music" folder of a
// temporary directory.
struct Library {
    // The order of these members matters, since each is initialized in the order declared: `music`
    // is built from `dir`, `library` needs `db`, and `folder` needs both `library` and `music`.
    test::TempDir dir;
    test::ProfileDb db;
    fs::path music = dir.path() / "music";
    std::int64_t library = db.library("Main");
    std::int64_t folder = db.folder(library, music.string());

    // The folder must really exist on the disk: rows whose folder root is missing never follow a
    // file, so without it most of the moves expected below would not happen.
    Library() { fs::create_directories(music); }

    // Every row gets the modified time 111 and the added time 222, which the tests look for again
    // in the moves. Rows start as unavailable unless the caller says otherwise, and no file needs
    // to exist at `path`.
    std::int64_t row(std::int64_t library_id, std::optional<std::int64_t> folder_id, const std::string& path,
                     std::int64_t size, const std::string& hash, bool available = false) {
        // The values follow the column list, which has the hash before the size, the other way
        // round from the parameters.
        return db.insert(
            "INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
            " duration_ms, added_at, is_available) VALUES (?, ?, ?, ?, ?, 111, 'Song', 1000, 222, ?)",
            library_id, folder_id, path, hash, size, std::int64_t{available ? 1 : 0});
    }
    // A row of the scanned library whose file is `file` as it is now.
    std::int64_t row_for(const fs::path& file, std::optional<std::int64_t> folder_id, const std::string& path) {
        // Size and hash are read from the disk at this moment, so `file` must exist when this is
        // called; a test that renames the file has to make the row first. `path` is merely stored
        // and may name a file that was never there.
        return row(library, folder_id, path, static_cast<std::int64_t>(fs::file_size(file)), quick_hash(file));
    }
    std::string path_of(std::int64_t id) { return db.text("SELECT file_path FROM track WHERE id = ?", id).value_or(""); }
    // Runs the whole detection with the library's own folder as the scanned one. Moves it finds
    // are already committed when it returns, so a test can compare the answer with what `path_of`
    // then reads.
    tl::expected<std::vector<MovedFile>, AppError> detect(const std::vector<fs::path>& paths) {
        std::vector<std::string> texts;
        for (const fs::path& path : paths) texts.push_back(path.string());
        // The empty function at the end means that nothing can stop the run.
        return detect_moved_files(texts, db.pool(), library, folder, {});
    }
};

// Follows one rename from the disk to the row: the same id now holds the new path, no second row
// appears, and the answer carries the values the row had before the move.
TEST(MovedFiles, RenamedFileKeepsItsRow) {
    auto& log = test::LogCapture::instance();
    Library lib;
    const fs::path old_path = lib.music / "old.flac";
    const fs::path new_path = lib.music / "Sub" / "new.flac";
    put(old_path, content(1));
    const std::int64_t album = lib.db.album("Album", std::nullopt);
    // The row is made while the file still lies at its old path, since its size and hash are read
    // from there.
    const std::int64_t id = lib.row_for(old_path, lib.folder, old_path.string());
    // `row` leaves the album unset, so it is set here to show that the move reports the album of
    // its row.
    lib.db.exec("UPDATE track SET album_id = ? WHERE id = ?", album, id);
    const std::string hash = quick_hash(old_path);
    // The "Sub" folder does not exist yet, and a rename into a missing folder would fail.
    fs::create_directories(new_path.parent_path());
    fs::rename(old_path, new_path);

    auto moves = lib.detect({new_path});
    ASSERT_TRUE(moves) << moves.error().to_string();
    // The last two values are the fixed times that `row` stored, so the move reports what the row
    // held and not the times of the file on the disk.
    EXPECT_EQ(*moves, (std::vector<MovedFile>{{id, album, old_path.string(), new_path.string(), hash, 111, 222}}));
    EXPECT_EQ(lib.path_of(id), new_path.string());
    // The row was inserted as unavailable; following the file makes it available again.
    EXPECT_EQ(lib.db.integer("SELECT is_available FROM track WHERE id = ?", id), 1);
    EXPECT_EQ(lib.db.integer("SELECT COUNT(*) FROM track"), 1);
    // The log capture is shared by the tests of this process. The temporary paths in the line keep
    // moves logged by other tests out of the count.
    EXPECT_EQ(log.count("info larkspin_lib::commands::scan::moved: a file moved; its row follows it track_id=" + std::to_string(id) +
                        " old_path=" + test::log_value(old_path.string()) +
                        " new_path=" + test::log_value(new_path.string())),
              1u)
        << log.text();
}

// One row and one new file per case; the case arranges the row and says whether
// it follows the file.
TEST(MovedFiles, WhichRowsMayFollow) {
    struct Case {
        const char* what;
        // Makes the row for the new file's content (already at `fresh`); answers its id.
        std::function<std::int64_t(Library&, const fs::path& fresh)> arrange;
        // Whether the row ends up at the new file's path. When false, the detection must still
        // succeed, with no move and the row's path as it was.
        bool moves;
    };
    const std::vector<Case> cases = {
        {"a file of another folder of the library",
         [](Library& l, const fs::path& fresh) {
             // This folder exists while the file named in the row does not, so the file counts as
             // gone and not as out of reach.
             const fs::path other = l.dir.path() / "other";
             fs::create_directories(other);
             return l.row_for(fresh, l.db.folder(l.library, other.string()), (other / "gone.flac").string());
         },
         true},
        {"a row of another library",
         [](Library& l, const fs::path& fresh) {
             // The second library has a folder at the same path, and size and hash fit the new
             // file, so the library alone keeps the row from following.
             const std::int64_t lib2 = l.db.library("Other");
             return l.row(lib2, l.db.folder(lib2, l.music.string()), (l.music / "gone.flac").string(),
                          static_cast<std::int64_t>(fs::file_size(fresh)), quick_hash(fresh));
         },
         false},
        {"a row without a folder",
         [](Library& l, const fs::path& fresh) { return l.row_for(fresh, std::nullopt, (l.music / "gone.flac").string()); },
         false},
        {"a row on a network source",
         [](Library& l, const fs::path& fresh) { return l.row_for(fresh, l.folder, "lsnet://nas/music/gone.flac"); },
         false},
        {"a folder whose root is missing",
         [](Library& l, const fs::path& fresh) {
             // The folder is registered in the database but never created on the disk. Its files
             // may merely be out of reach, so their absence is no sign of a move.
             const fs::path gone = l.dir.path() / "unplugged";
             return l.row_for(fresh, l.db.folder(l.library, gone.string()), (gone / "a.flac").string());
         },
         false},
        {"a folder marked as an unmounted drive",
         [](Library& l, const fs::path& fresh) {
             // The directory is created so that its root is found; what holds the row back is then
             // the setting and not a missing root.
             const fs::path other = l.dir.path() / "drive";
             fs::create_directories(other);
             const std::int64_t folder = l.db.folder(l.library, other.string());
             // The mark is a profile setting whose key ends in the folder's id. The value '1'
             // holds the row back, while '0' in the next case lets it follow.
             l.db.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (?, '1', 'int', 0)",
                       "scan.root_was_mount." + std::to_string(folder));
             return l.row_for(fresh, folder, (other / "a.flac").string());
         },
         false},
        {"a folder whose mount mark was reset",
         [](Library& l, const fs::path& fresh) {
             const fs::path other = l.dir.path() / "drive";
             fs::create_directories(other);
             const std::int64_t folder = l.db.folder(l.library, other.string());
             l.db.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (?, '0', 'int', 0)",
                       "scan.root_was_mount." + std::to_string(folder));
             return l.row_for(fresh, folder, (other / "a.flac").string());
         },
         true},
        {"an old file that is still there",
         [](Library& l, const fs::path& fresh) {
             // Both files now exist with the same content, so the new one is a copy, and the row
             // stays with the file it already has.
             fs::copy_file(fresh, l.music / "still.flac");
             return l.row_for(fresh, l.folder, (l.music / "still.flac").string());
         },
         false},
        {"an old path that reaches the same file through a link",
         [](Library& l, const fs::path& fresh) {
             // The old path still opens a file, but through the link that file is the new one
             // itself. It therefore does not count as an old file that is still there.
             fs::create_directory_symlink(l.music, l.dir.path() / "via_link");
             return l.row_for(fresh, l.folder, (l.dir.path() / "via_link" / fresh.filename()).string());
         },
         true},
        {"an old path whose existence cannot be checked",
         [](Library& l, const fs::path& fresh) {
             // A folder name of 300 characters is beyond the 255 that common file systems allow,
             // so the check ends in an error instead of "not found". An unknown answer must not be
             // taken for a missing file.
             return l.row_for(fresh, l.folder, (l.music / std::string(300, 'x') / "a.flac").string());
         },
         false},
        {"the same size with other content",
         [](Library& l, const fs::path& fresh) {
             // `content` gives 4096 bytes for this seed as it does for the new file's seed, so the
             // sizes agree and the hash has to tell the two apart.
             put(l.dir.path() / "scratch", content(99));
             return l.row(l.library, l.folder, (l.music / "gone.flac").string(),
                          static_cast<std::int64_t>(fs::file_size(fresh)), quick_hash(l.dir.path() / "scratch"));
         },
         false},
        {"a stored full-content hash",
         [](Library& l, const fs::path& fresh) {
             // A row may hold the hash of the whole file instead of the quick one. The quick hash
             // does not match it, so the match has to come from hashing the full content.
             return l.row(l.library, l.folder, (l.music / "gone.flac").string(),
                          static_cast<std::int64_t>(fs::file_size(fresh)), test::b3sum_of(fresh));
         },
         true},
    };
    for (const auto& c : cases) {
        // Each case gets its own database and folders, so that rows, links and marks of one case
        // cannot match or block in the next.
        Library lib;
        const fs::path fresh = lib.music / "new.flac";
        put(fresh, content(7));
        // The new file is written before this call because the cases read its size and hash, and
        // one copies it.
        const std::int64_t id = c.arrange(lib, fresh);
        const std::string before = lib.path_of(id);
        auto moves = lib.detect({fresh});
        ASSERT_TRUE(moves) << c.what << ": " << moves.error().to_string();
        EXPECT_EQ(moves->size(), c.moves ? 1u : 0u) << c.what;
        EXPECT_EQ(lib.path_of(id), c.moves ? fresh.string() : before) << c.what;
        // A row that came from another folder must also change to the scanned folder, or its path
        // and its folder would disagree.
        if (c.moves) { EXPECT_EQ(lib.db.integer("SELECT folder_id FROM track WHERE id = ?", id), lib.folder) << c.what; }
    }
}

// Asks for the verdict on each candidate twice, once with facts gathered beforehand and once with
// empty facts, where the disk is asked at that moment. Both ways must agree.
TEST(MovedFiles, EligibilityOfOneCandidateForOneFile) {
    test::TempDir dir;
    const fs::path root = dir.path() / "music";
    const fs::path fresh = root / "new.flac";
    put(fresh, content(1));
    put(root / "still.flac", content(1));
    fs::create_directory_symlink(root, dir.path() / "via_link");
    // Size, hash and times are left blank because size and content are not part of this question;
    // the cases differ in old path, folder and mount flag.
    const auto row = [&](std::int64_t id, const fs::path& old, fs::path folder, bool mount) {
        return MoveCandidate{id, old.string(), 0, "", 0, 0, std::nullopt, folder.string(), mount};
    };
    struct Case {
        const char* what;
        MoveCandidate candidate;
        bool eligible;
    };
    const std::vector<Case> cases = {
        {"old file gone", row(1, root / "gone.flac", root, false), true},
        {"old file still there", row(2, root / "still.flac", root, false), false},
        {"the same file through a link", row(3, dir.path() / "via_link" / "new.flac", root, false), true},
        {"folder root missing", row(4, root / "gone.flac", dir.path() / "unplugged", false), false},
        {"folder on an unmounted drive", row(5, root / "gone.flac", dir.path() / "drive", true), false},
        {"old path that cannot be checked", row(6, root / std::string(300, 'x') / "a.flac", root, false), false},
    };
    // Created before the facts are gathered, so that the mount flag alone rules out its row. The
    // "unplugged" folder is deliberately left missing.
    fs::create_directories(dir.path() / "drive");
    std::vector<MoveCandidate> all;
    for (const auto& c : cases) all.push_back(c.candidate);
    // All candidates are looked at together, and the facts then serve every single question below.
    const CandidateFacts facts = look_at_candidates(all, {});
    const NewFile file{fresh, 0};
    for (const auto& c : cases) {
        EXPECT_EQ(is_eligible_candidate(file, c.candidate, facts), c.eligible) << c.what;
        EXPECT_EQ(is_eligible_candidate(file, c.candidate, CandidateFacts{}), c.eligible) << c.what << " (asked of the disk)";
    }
}

// A row follows a file only when the pairing is one to one.
TEST(MovedFiles, AmbiguousContentMovesNothing) {
    test::TempDir dir;
    const fs::path root = dir.path();
    put(root / "x.flac", content(1));
    put(root / "copy1.flac", content(2));
    put(root / "copy2.flac", content(2));
    put(root / "twin.flac", content(3));
    // This is the default length of `content`, so all four files and all four rows share one size
    // and the hashes decide.
    const auto size = static_cast<std::int64_t>(4096);
    auto row = [&](std::int64_t id, const fs::path& same_as) {
        // The old path is named after the id and is never written, so every row counts as gone.
        // Its hash is borrowed from the file it should match.
        return MoveCandidate{id, (root / ("gone" + std::to_string(id))).string(), size, quick_hash(same_as), 0, 0,
                             std::nullopt, root.string(), false};
    };
    const std::vector<NewFile> files = {{root / "copy1.flac", size}, {root / "x.flac", size},
                                        {root / "copy2.flac", size}, {root / "twin.flac", size}};
    // Row 1 is x alone; row 2 is claimed by both copies; rows 3 and 4 hold the
    // same content, so twin matches both.
    const std::vector<MoveCandidate> rows = {row(1, root / "x.flac"), row(2, root / "copy1.flac"),
                                             row(3, root / "twin.flac"), row(4, root / "twin.flac")};
    const auto moves = match_moved_files(files, rows, {});
    ASSERT_TRUE(moves.has_value());
    ASSERT_EQ(moves->size(), 1u);
    // Of the four files just x is paired one to one: row 2 has two claims, from copy1 and copy2,
    // and twin has two matches, rows 3 and 4.
    EXPECT_EQ((*moves)[0].track_id, 1);
    EXPECT_EQ((*moves)[0].new_path, (root / "x.flac").string());

    // A file of a size no row has is not looked at.
    EXPECT_EQ(match_moved_files({{root / "x.flac", size + 1}}, rows, {}), std::vector<MovedFile>{});
}

// The files are 1 to 901 bytes long, so 901 different sizes are asked for. Just the smallest and
// the largest have a row, which shows that neither end of the list is lost when the sizes do not
// fit one query.
TEST(MovedFiles, SizesBeyondOneQueryAreAllAskedFor) {
    Library lib;
    std::vector<fs::path> fresh;
    for (int size = 1; size <= 901; ++size) {
        fresh.push_back(lib.music / ("f" + std::to_string(size) + ".flac"));
        put(fresh.back(), content(size, static_cast<std::size_t>(size)));
    }
    const std::int64_t first = lib.row_for(fresh.front(), lib.folder, (lib.music / "gone1.flac").string());
    const std::int64_t last = lib.row_for(fresh.back(), lib.folder, (lib.music / "gone901.flac").string());

    auto moves = lib.detect(fresh);
    ASSERT_TRUE(moves) << moves.error().to_string();
    ASSERT_EQ(moves->size(), 2u);
    // The moves come in the order of the files given, so the one-byte file's row is first.
    EXPECT_EQ((*moves)[0].track_id, first);
    EXPECT_EQ((*moves)[1].track_id, last);
}

// Many files of one size, looked at by several workers: each row follows its own
// file, and the moves come in the order of the new files.
TEST(MovedFiles, ManyFilesOfOneSizeEachTakeTheirOwnRow) {
    Library lib;
    std::vector<fs::path> fresh;
    std::vector<std::int64_t> rows;
    for (int n = 0; n < 200; ++n) {
        fresh.push_back(lib.music / "new" / ("n" + std::to_string(n) + ".flac"));
        put(fresh.back(), content(n));
    }
    // The rows are made in the opposite order, so a row's id says nothing of its file's place.
    for (int n = 199; n >= 0; --n) {
        const fs::path gone = lib.music / ("gone" + std::to_string(n) + ".flac");
        // Inserting at the front undoes the backward loop: `rows[n]` belongs to `fresh[n]`,
        // although file 199 got the first id and file 0 the last.
        rows.insert(rows.begin(), lib.row_for(fresh[n], lib.folder, gone.string()));
    }

    auto moves = lib.detect(fresh);
    ASSERT_TRUE(moves) << moves.error().to_string();
    // Must end the test on a mismatch, because the loop below indexes the moves by file.
    ASSERT_EQ(moves->size(), fresh.size());
    for (std::size_t n = 0; n < fresh.size(); ++n) {
        EXPECT_EQ((*moves)[n].track_id, rows[n]) << n;
        EXPECT_EQ((*moves)[n].new_path, fresh[n].string()) << n;
        EXPECT_EQ(lib.path_of(rows[n]), fresh[n].string()) << n;
    }
}

TEST(MovedFiles, NothingReadableAsksNothing) {
    Library lib;
    put(lib.music / "new.flac", content(1));
    // From here any statement fails, so an answer without an error shows that the database was not
    // asked.
    lib.db.pool().close();
    // No path, or none whose size can be read: no statement runs, so even a
    // closed database answers.
    for (const auto& paths : {std::vector<fs::path>{}, std::vector<fs::path>{lib.music / "missing.flac"}}) {
        auto moves = lib.detect(paths);
        ASSERT_TRUE(moves) << moves.error().to_string();
        EXPECT_TRUE(moves->empty());
    }
    // The counterpart: this file's size can be read, so its rows are asked for and the closed pool
    // turns into an error.
    EXPECT_FALSE(lib.detect({lib.music / "new.flac"}).has_value());
}

// None of these files exists on the disk; the outcome depends on what the rows hold. The second
// run builds on the first, which has already moved row `ra` to a2.flac.
TEST(MovedFiles, ApplyingIsAllOrNothing) {
    Library lib;
    const std::string a = (lib.music / "a.flac").string();
    const std::string b = (lib.music / "b.flac").string();
    const std::int64_t ra = lib.row(lib.library, lib.folder, a, 10, "ha");
    const std::int64_t rb = lib.row(lib.library, lib.folder, b, 10, "hb");
    const std::int64_t taken = lib.row(lib.library, lib.folder, (lib.music / "taken.flac").string(), 10, "ht", true);

    // A row whose path changed since it was read is left alone and not reported.
    auto kept = apply_moves(lib.db.pool(), lib.folder,
                            {{ra, std::nullopt, a, (lib.music / "a2.flac").string(), "ha", 111, 222},
                             {rb, std::nullopt, "/elsewhere/b.flac", (lib.music / "b2.flac").string(), "hb", 111, 222}},
                            {});
    ASSERT_TRUE(kept) << kept.error().to_string();
    // The move for `rb` names an old path that its row does not hold, so it is dropped without
    // failing the run, and the move for `ra` still commits.
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ((*kept)[0].track_id, ra);
    EXPECT_EQ(lib.path_of(rb), b);

    // A new path that another row holds fails the run, and nothing of it stays.
    const std::string a2 = (lib.music / "a2.flac").string();
    // The move for `rb` comes first and is valid by itself, so finding it undone shows the
    // rollback. The move for `ra` must give a2.flac as its old path, or it would be skipped as
    // changed and never reach the taken path.
    auto failed = apply_moves(lib.db.pool(), lib.folder,
                              {{rb, std::nullopt, b, (lib.music / "b3.flac").string(), "hb", 111, 222},
                               {ra, std::nullopt, a2, (lib.music / "taken.flac").string(), "ha", 111, 222}},
                              {});
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(lib.path_of(rb), b);
    EXPECT_EQ(lib.path_of(ra), a2);
    EXPECT_EQ(lib.path_of(taken), (lib.music / "taken.flac").string());
}

// A stop while the moves are followed rolls back those already made, and no
// move is reported or logged.
TEST(MovedFiles, AStopWhileFollowingMovesNothing) {
    auto& log = test::LogCapture::instance();
    Library lib;
    std::vector<MovedFile> moves;
    for (int n = 0; n < 1000; ++n) {
        const std::string old_path = (lib.music / ("old" + std::to_string(n) + ".flac")).string();
        const std::int64_t id = lib.row(lib.library, lib.folder, old_path, 10, "h" + std::to_string(n));
        moves.push_back({id, std::nullopt, old_path, (lib.music / ("new" + std::to_string(n) + ".flac")).string(),
                         "h" + std::to_string(n), 111, 222});
    }
    // Old and new names differ right after the folder, so counting the paths that begin with this
    // text counts the moves that were kept.
    const std::string new_prefix = (lib.music / "new").string();
    // Other tests in this process may have logged the same message, so the count is compared with
    // this one and not with zero.
    const std::size_t logged = log.count("a file moved; its row follows it");
    // The stop comes once some moves are made.
    int asked = 0;
    // The function answers true to go on: calls one and two do, and the third stops the run.
    auto kept = apply_moves(lib.db.pool(), lib.folder, moves, [&] { return ++asked < 3; });
    ASSERT_TRUE(kept) << kept.error().to_string();
    // A stop is not an error: the call succeeds with an empty list.
    EXPECT_TRUE(kept->empty());
    // Shows that the stop was really given; with fewer calls the empty result would have another
    // cause.
    EXPECT_GE(asked, 3);
    EXPECT_EQ(lib.db.integer("SELECT COUNT(*) FROM track WHERE instr(file_path, ?) = 1", new_prefix), 0);
    EXPECT_EQ(log.count("a file moved; its row follows it"), logged);

    // Without a stop the same run follows every move.
    kept = apply_moves(lib.db.pool(), lib.folder, moves, {});
    ASSERT_TRUE(kept) << kept.error().to_string();
    // The same list works a second time because the rollback left each row at its old path; a row
    // that had kept its move would be missing here.
    EXPECT_EQ(kept->size(), moves.size());
    EXPECT_EQ(lib.db.integer("SELECT COUNT(*) FROM track WHERE instr(file_path, ?) = 1", new_prefix), 1000);
}

// The candidates are read by column name: a stored hash of another type fails
// the detection instead of matching as the text its bytes spell.
TEST(MovedFiles, AStoredValueOfAnotherTypeFailsTheDetection) {
    Library lib;
    const fs::path old_path = lib.music / "old.flac";
    const fs::path new_path = lib.music / "new.flac";
    put(old_path, content(1));
    const std::int64_t id = lib.row_for(old_path, lib.folder, old_path.string());
    // The cast keeps the bytes and changes only the stored type, so a reader that took the column
    // as text would still find a match.
    lib.db.exec("UPDATE track SET file_hash = CAST(file_hash AS BLOB) WHERE id = ?", id);
    fs::rename(old_path, new_path);

    auto moves = lib.detect({new_path});
    ASSERT_FALSE(moves);
    // The error has to name the column, so that the bad value can be found.
    EXPECT_NE(moves.error().to_string().find("file_hash"), std::string::npos) << moves.error().to_string();
    EXPECT_EQ(lib.path_of(id), old_path.string());
}

}  // namespace
}  // namespace larkspin::scan::moved
