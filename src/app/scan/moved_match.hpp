#pragma once
// Which new files of a scan are library files that moved: a new file takes over
// a known track row when its content is that row's, no other row's, and no other
// new file claims the same row. Pure decisions over the disk; nothing is written.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace larkspin::scan::moved {

// A track row of the scanned library whose stored size equals a new file's.
struct MoveCandidate {
    std::int64_t id = 0;
    std::string file_path;
    std::int64_t file_size = 0;
    std::string file_hash;  // the quick fingerprint, or a full-content hash
    std::int64_t file_modified = 0;
    std::int64_t added_at = 0;
    std::optional<std::int64_t> album_id;
    std::string folder_root;      // the path of the row's library folder
    bool root_was_mount = false;  // the folder's files were on a drive that is not mounted
};

// One move: the row `track_id` now names the file at `new_path`.
struct MovedFile {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> album_id;
    std::string old_path;
    std::string new_path;
    std::string file_hash;
    std::int64_t file_modified = 0;
    std::int64_t added_at = 0;

    bool operator==(const MovedFile&) const = default;
};

// A file the scan found that no row holds, with its size on disk.
struct NewFile {
    std::filesystem::path path;
    std::int64_t size = 0;
};

// What one run of the matching learns of the candidates' folders and old files:
// each folder root and each old file is looked at once, however many new files
// share a candidate's size.
struct CandidateFacts {
    // By folder root path: its rows may move (the root is an existing folder and
    // not marked as an unmounted drive).
    std::unordered_map<std::string, bool> folders;
    // By candidate id, for the candidates of usable folders: what became of the
    // old file.
    struct OldFile {
        enum class Found { Unknown, Gone, Present } found = Found::Unknown;  // Unknown: a check failed
        std::string canonical;                                             // when present
    };
    std::unordered_map<std::int64_t, OldFile> old_files;
};

// Looks at every candidate's folder (in order) and old file (on the scan's
// workers) while keep_going() holds (an empty one always does); a stop leaves
// the facts of the later old files out. Blocking.
CandidateFacts look_at_candidates(const std::vector<MoveCandidate>& candidates,
                                  const std::function<bool()>& keep_going);

// Whether `candidate` may move to `file`: its folder is usable, and its old file
// is gone, or the old and the new path resolve to the same file. A fact missing
// from `facts` is asked of the disk. Any error of the checks makes it ineligible.
// Blocking.
bool is_eligible_candidate(const NewFile& file, const MoveCandidate& candidate, const CandidateFacts& facts);

// What one matching did, counted as it went (any thread): how its work grows
// with the files and rows it was given.
struct MatchWork {
    std::atomic<std::uint64_t> rows_looked_at{0};  // rows a file's step looked at one by one
    std::atomic<std::uint64_t> quick_hashes{0};
    std::atomic<std::uint64_t> full_hashes{0};
};

// The moves to make, in the order of `files`: a file moves when exactly one
// eligible candidate of its size has its quick or full content hash, and no
// other file matched that candidate (is_eligible_candidate decides which
// candidates may). Candidate ids are those of distinct rows.
// Each candidate's old file and folder are looked at once per call
// (look_at_candidates). The rows whose old file is gone are eligible for every
// file of their size and are counted per size and stored hash, and a row whose
// old file is still there matches only the new files that resolve to it, so
// the work and the memory grow with the number of files plus rows whatever
// sizes and contents they share. The files are looked at on the scan's workers.
// The full hash is read only when some eligible candidate's stored hash is not
// the quick one, at most once per file; a file that cannot be hashed matches
// nothing, and one without an eligible candidate is not read.
// Stops soon after keep_going() turns false (an empty one never does): then it
// answers none, and the caller must move nothing. `work`, when given, counts
// what was done. Blocking (reads file contents).
std::optional<std::vector<MovedFile>> match_moved_files(const std::vector<NewFile>& files,
                                                        const std::vector<MoveCandidate>& candidates,
                                                        const std::function<bool()>& keep_going,
                                                        MatchWork* work = nullptr);

}  // namespace larkspin::scan::moved
