#include "app/scan/moved_match.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/scan/parallel_each.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/local_file.hpp"

namespace larkspin::scan::moved {
namespace {

// Files a worker takes at a time; each file also looks at the stop before it is
// read, as a turn of large files takes a while.
constexpr std::size_t kMatchFilesPerTurn = 32;

// Rows of a folder whose root is missing, or that sat on an unmounted drive, must
// not be taken over: their files may come back when the drive does.
bool match_folder_usable(const MoveCandidate& candidate) {
    std::error_code ec;
    return std::filesystem::is_directory(candidate.folder_root, ec) && !ec && !candidate.root_was_mount;
}

CandidateFacts::OldFile match_old_file(const MoveCandidate& candidate) {
    using Found = CandidateFacts::OldFile::Found;
    std::error_code ec;
    const bool old_exists = std::filesystem::exists(candidate.file_path, ec);
    if (ec) return {};
    if (!old_exists) return {Found::Gone, {}};
    auto canonical = std::filesystem::canonical(candidate.file_path, ec);
    if (ec) return {};
    return {Found::Present, std::move(canonical).native()};
}

// The new file's canonical path, looked up at most once; none when it cannot be
// resolved.
class NewFileCanonical {
public:
    explicit NewFileCanonical(const NewFile& file) : file_(file) {}
    const std::optional<std::string>& get() {
        if (!looked_) {
            looked_ = true;
            std::error_code ec;
            auto canonical = std::filesystem::canonical(file_.path, ec);
            if (!ec) path_ = std::move(canonical).native();
        }
        return path_;
    }

private:
    const NewFile& file_;
    bool looked_ = false;
    std::optional<std::string> path_;
};

// A candidate whose folder may move and whose old file is gone, or is the new
// file itself reached by another spelling of its path.
bool eligible_given(const MoveCandidate& candidate, const CandidateFacts& facts, NewFileCanonical& file) {
    using Found = CandidateFacts::OldFile::Found;
    const auto folder = facts.folders.find(candidate.folder_root);
    if (!(folder != facts.folders.end() ? folder->second : match_folder_usable(candidate))) return false;
    const auto known = facts.old_files.find(candidate.id);
    const CandidateFacts::OldFile old = known != facts.old_files.end() ? known->second : match_old_file(candidate);
    if (old.found != Found::Present) return old.found == Found::Gone;
    const auto& canonical = file.get();
    return canonical && *canonical == old.canonical;
}

using Rows = std::vector<const MoveCandidate*>;

// The rows of one size and one stored hash whose old files are gone: each is
// eligible for every new file of that size, so a file whose content has the
// hash claims them all at once. The claims are counted once the files are read.
struct GoneGroup {
    Rows rows;
    std::uint64_t claims = 0;
};

// The eligible rows of one size: those whose old file is gone, by stored hash,
// and those whose old file is still there, by its canonical path (only a new
// file that resolves to the same file may take one over).
struct SizeRows {
    std::size_t gone = 0;
    std::unordered_map<std::string_view, GoneGroup> gone_by_hash;
    std::unordered_map<std::string_view, Rows> present_by_canonical;
};

// The rows that may move, indexed so that a new file finds the ones it may take
// over without going through the others. Views into the candidates and the
// facts, which outlive it.
struct MatchIndex {
    std::unordered_map<std::int64_t, SizeRows> sizes;
    // Rows whose old file is gone, by stored path: a row that already holds a
    // new file's own path is not that file's move (another scan of the folder
    // stored the file since this scan looked its rows up).
    std::unordered_map<std::string_view, Rows> gone_by_path;

    GoneGroup& group_of(const MoveCandidate& row) { return sizes.at(row.file_size).gone_by_hash.at(row.file_hash); }
};

// Rows the index is built from between two looks at the stop.
constexpr std::size_t kMatchRowsBetweenStops = 4096;

bool match_stopped(const std::function<bool()>& keep_going) { return keep_going && !keep_going(); }

// False when stopped while building.
bool match_build_index(const std::vector<MoveCandidate>& candidates, const CandidateFacts& facts,
                       const std::function<bool()>& keep_going, MatchIndex& index) {
    using Found = CandidateFacts::OldFile::Found;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i % kMatchRowsBetweenStops == 0 && match_stopped(keep_going)) return false;
        const MoveCandidate& row = candidates[i];
        if (!facts.folders.at(row.folder_root)) continue;
        const auto old = facts.old_files.find(row.id);
        if (old == facts.old_files.end()) continue;  // the look was stopped before this row
        SizeRows& sized = index.sizes[row.file_size];
        if (old->second.found == Found::Gone) {
            ++sized.gone;
            sized.gone_by_hash[row.file_hash].rows.push_back(&row);
            index.gone_by_path[row.file_path].push_back(&row);
        } else if (old->second.found == Found::Present) {
            sized.present_by_canonical[old->second.canonical].push_back(&row);
        }
    }
    return true;
}

// What one new file claims: the gone rows of up to two groups (those of its
// quick and of its full hash) but for the rows holding its own path, and the
// still-present rows that are this very file.
struct FileClaim {
    std::string path_text;
    std::array<GoneGroup*, 2> groups{};
    Rows passed_over;  // rows of `groups` that hold the file's own path
    Rows present;
    std::size_t matching = 0;              // rows the file matched
    const MoveCandidate* only = nullptr;   // the one row, when `matching` is 1
    bool only_gone = false;
};

std::size_t match_count_in(const Rows& rows, const std::string& hash) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const MoveCandidate* row) { return row->file_hash == hash; }));
}

bool match_has(const Rows& rows, const MoveCandidate* row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); }

// The eligible rows of `sized` for a file: the gone ones but for `own_gone`
// (those holding the file's path), and the present ones that the file resolves to.
struct FileEligible {
    std::size_t gone = 0;
    Rows own_gone;
    Rows present;
};

FileEligible match_file_eligible(const NewFile& file, const std::string& path_text, const SizeRows& sized,
                                 const MatchIndex& index, MatchWork* work) {
    FileEligible eligible;
    if (const auto own = index.gone_by_path.find(path_text); own != index.gone_by_path.end())
        for (const MoveCandidate* row : own->second)
            if (row->file_size == file.size) eligible.own_gone.push_back(row);
    eligible.gone = sized.gone - eligible.own_gone.size();
    if (!sized.present_by_canonical.empty()) {
        NewFileCanonical canonical(file);
        if (canonical.get())
            if (const auto same = sized.present_by_canonical.find(*canonical.get());
                same != sized.present_by_canonical.end())
                for (const MoveCandidate* row : same->second)
                    if (row->file_path != path_text) eligible.present.push_back(row);
    }
    if (work != nullptr) work->rows_looked_at += eligible.own_gone.size() + eligible.present.size();
    return eligible;
}

// Whether some eligible row's stored hash is not the quick one.
bool match_needs_full(const FileEligible& eligible, const SizeRows& sized, const std::string& quick) {
    std::size_t gone_quick = 0;
    if (const auto group = sized.gone_by_hash.find(quick); group != sized.gone_by_hash.end())
        gone_quick = group->second.rows.size() - match_count_in(eligible.own_gone, quick);
    if (eligible.gone > gone_quick) return true;
    return std::any_of(eligible.present.begin(), eligible.present.end(),
                       [&](const MoveCandidate* row) { return row->file_hash != quick; });
}

// The one row a file matched, when it matched one.
void match_find_only(FileClaim& claim, MatchWork* work) {
    for (GoneGroup* group : claim.groups) {
        if (group == nullptr) continue;
        // A group holds at most one row besides those passed over, or the file
        // would have matched more than one.
        for (const MoveCandidate* row : group->rows) {
            if (work != nullptr) ++work->rows_looked_at;
            if (!match_has(claim.passed_over, row)) {
                claim.only = row;
                claim.only_gone = true;
                return;
            }
        }
    }
    if (!claim.present.empty()) claim.only = claim.present.front();
}

// The rows one new file matches, read from its content; none when no row of its
// size is eligible for it (then it is not read) or it cannot be hashed.
std::optional<FileClaim> match_claim(const NewFile& file, MatchIndex& index, const std::function<bool()>& keep_going,
                                     MatchWork* work) {
    const auto sized_at = index.sizes.find(file.size);
    if (sized_at == index.sizes.end()) return std::nullopt;
    SizeRows& sized = sized_at->second;
    FileClaim claim{scanner::extract::path_text(file.path)};
    FileEligible eligible = match_file_eligible(file, claim.path_text, sized, index, work);
    if (eligible.gone == 0 && eligible.present.empty()) return std::nullopt;

    if (work != nullptr) ++work->quick_hashes;
    const auto quick = scanner::extract::quick_file_hash(file.path);
    if (!quick) return std::nullopt;
    std::optional<std::string> full;
    if (match_needs_full(eligible, sized, *quick)) {
        if (work != nullptr) ++work->full_hashes;
        auto whole = scanner::extract::full_file_hash(file.path, keep_going);
        if (whole && *whole != *quick) full = std::move(*whole);
    }

    std::size_t slot = 0;
    const std::array<const std::string*, 2> hashes{&*quick, full ? &*full : nullptr};
    for (const std::string* hash : hashes) {
        if (hash == nullptr) continue;
        const auto group = sized.gone_by_hash.find(*hash);
        if (group == sized.gone_by_hash.end()) continue;
        claim.groups[slot++] = &group->second;
        claim.matching += group->second.rows.size();
        for (const MoveCandidate* row : eligible.own_gone)
            if (row->file_hash == *hash) claim.passed_over.push_back(row);
    }
    claim.matching -= claim.passed_over.size();
    for (const MoveCandidate* row : eligible.present)
        if (row->file_hash == *quick || (full && row->file_hash == *full)) claim.present.push_back(row);
    claim.matching += claim.present.size();
    if (claim.matching == 1) match_find_only(claim, work);
    return claim;
}

}  // namespace

CandidateFacts look_at_candidates(const std::vector<MoveCandidate>& candidates,
                                  const std::function<bool()>& keep_going) {
    CandidateFacts facts;
    // The folders, few, first and in order; the old files on the scan's workers,
    // since nearly every row of a library can share its size with some added file.
    for (const MoveCandidate& candidate : candidates)
        if (!facts.folders.contains(candidate.folder_root))
            facts.folders.emplace(candidate.folder_root, match_folder_usable(candidate));
    auto checks = parallel_results<std::optional<CandidateFacts::OldFile>>(
        candidates.size(), kMatchFilesPerTurn, keep_going,
        [&](std::size_t i) -> std::optional<CandidateFacts::OldFile> {
            if (!facts.folders.at(candidates[i].folder_root)) return std::nullopt;
            return match_old_file(candidates[i]);
        });
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (checks[i]) facts.old_files.emplace(candidates[i].id, std::move(*checks[i]));
    return facts;
}

bool is_eligible_candidate(const NewFile& file, const MoveCandidate& candidate, const CandidateFacts& facts) {
    NewFileCanonical canonical(file);
    return eligible_given(candidate, facts, canonical);
}

std::optional<std::vector<MovedFile>> match_moved_files(const std::vector<NewFile>& files,
                                                        const std::vector<MoveCandidate>& candidates,
                                                        const std::function<bool()>& keep_going, MatchWork* work) {
    const CandidateFacts facts = look_at_candidates(candidates, keep_going);
    MatchIndex index;
    if (!match_build_index(candidates, facts, keep_going, index)) return std::nullopt;
    // Each file's eligible rows and content are looked at on the scan's workers;
    // the claims are then counted in the files' order.
    auto claims = parallel_results<std::optional<FileClaim>>(
        files.size(), kMatchFilesPerTurn, keep_going, [&](std::size_t i) -> std::optional<FileClaim> {
            if (match_stopped(keep_going)) return std::nullopt;
            return match_claim(files[i], index, keep_going, work);
        });
    if (match_stopped(keep_going)) return std::nullopt;

    // How many files matched a row: those that claimed its group, but for the
    // ones that passed it over, or those that claimed it alone.
    std::unordered_map<const MoveCandidate*, std::int64_t> one_by_one;
    for (const auto& claim : claims) {
        if (!claim) continue;
        for (GoneGroup* group : claim->groups)
            if (group != nullptr) ++group->claims;
        for (const MoveCandidate* row : claim->passed_over) --one_by_one[row];
        for (const MoveCandidate* row : claim->present) ++one_by_one[row];
    }
    const auto matched_by = [&](const FileClaim& claim) {
        const auto alone = one_by_one.find(claim.only);
        const std::int64_t own = alone != one_by_one.end() ? alone->second : 0;
        return own + (claim.only_gone ? static_cast<std::int64_t>(index.group_of(*claim.only).claims) : 0);
    };

    std::vector<MovedFile> moves;
    for (auto& claim : claims) {
        if (!claim || claim->matching != 1 || matched_by(*claim) != 1) continue;
        const MoveCandidate& row = *claim->only;
        moves.push_back(MovedFile{row.id, row.album_id, row.file_path, std::move(claim->path_text), row.file_hash,
                                  row.file_modified, row.added_at});
    }
    return moves;
}

}  // namespace larkspin::scan::moved
