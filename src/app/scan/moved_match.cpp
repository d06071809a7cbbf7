#include "app/scan/moved_match.hpp"

#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/scan/parallel_each.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/local_file.hpp"

namespace larkspin::scan::moved {
namespace {

// Files a worker takes at a time.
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

// The candidates by size.
using SizeGroups = std::unordered_map<std::int64_t, std::vector<const MoveCandidate*>>;

// The new file's canonical path, looked up at most once however many of its
// candidates' old files are still there; none when it cannot be resolved.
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

// A row that already holds the file's own path is not a move: another scan of the
// folder stored the file since this scan looked its rows up.
std::vector<const MoveCandidate*> match_eligible(const NewFile& file, const std::string& path_text,
                                                 const std::vector<const MoveCandidate*>& group,
                                                 const CandidateFacts& facts) {
    NewFileCanonical canonical(file);
    std::vector<const MoveCandidate*> eligible;
    for (const MoveCandidate* candidate : group)
        if (candidate->file_path != path_text && eligible_given(*candidate, facts, canonical))
            eligible.push_back(candidate);
    return eligible;
}

struct MatchedFile {
    std::string path_text;
    std::vector<const MoveCandidate*> matching;
};

// The eligible candidates of one file whose stored hash is its content's.
std::vector<const MoveCandidate*> match_by_content(const NewFile& file, const std::vector<const MoveCandidate*>& eligible) {
    const auto quick = scanner::extract::quick_file_hash(file.path);
    if (!quick) return {};
    std::optional<std::string> full;
    for (const MoveCandidate* candidate : eligible) {
        if (candidate->file_hash == *quick) continue;
        if (auto whole = scanner::extract::full_file_hash(file.path)) full = std::move(*whole);
        break;
    }
    std::vector<const MoveCandidate*> matching;
    for (const MoveCandidate* candidate : eligible)
        if (candidate->file_hash == *quick || (full && candidate->file_hash == *full)) matching.push_back(candidate);
    return matching;
}

}  // namespace

CandidateFacts look_at_candidates(const std::vector<MoveCandidate>& candidates) {
    CandidateFacts facts;
    // The folders, few, first and in order; the old files on the scan's workers,
    // since nearly every row of a library can share its size with some added file.
    for (const MoveCandidate& candidate : candidates)
        if (!facts.folders.contains(candidate.folder_root))
            facts.folders.emplace(candidate.folder_root, match_folder_usable(candidate));
    auto checks = parallel_results<std::optional<CandidateFacts::OldFile>>(
        candidates.size(), kMatchFilesPerTurn, [&](std::size_t i) -> std::optional<CandidateFacts::OldFile> {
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

std::vector<MovedFile> match_moved_files(const std::vector<NewFile>& files,
                                         const std::vector<MoveCandidate>& candidates) {
    const CandidateFacts facts = look_at_candidates(candidates);
    SizeGroups groups;
    for (const MoveCandidate& candidate : candidates) groups[candidate.file_size].push_back(&candidate);
    // Each file's eligible rows and content are looked at on the scan's workers;
    // the claims are then counted in the files' order.
    auto found = parallel_results<std::optional<MatchedFile>>(
        files.size(), kMatchFilesPerTurn, [&](std::size_t i) -> std::optional<MatchedFile> {
            const NewFile& file = files[i];
            const auto sized = groups.find(file.size);
            if (sized == groups.end()) return std::nullopt;
            std::string path_text = scanner::extract::path_text(file.path);
            const std::vector<const MoveCandidate*> eligible = match_eligible(file, path_text, sized->second, facts);
            if (eligible.empty()) return std::nullopt;
            return MatchedFile{std::move(path_text), match_by_content(file, eligible)};
        });
    std::unordered_map<std::int64_t, int> claims;
    std::vector<MatchedFile> matched;
    for (auto& file : found) {
        if (!file) continue;
        for (const MoveCandidate* candidate : file->matching) ++claims[candidate->id];
        matched.push_back(std::move(*file));
    }

    std::vector<MovedFile> moves;
    for (MatchedFile& file : matched) {
        if (file.matching.size() != 1) continue;
        const MoveCandidate& row = *file.matching.front();
        if (claims[row.id] != 1) continue;
        moves.push_back(MovedFile{row.id, row.album_id, row.file_path, std::move(file.path_text), row.file_hash,
                                  row.file_modified, row.added_at});
    }
    return moves;
}

}  // namespace larkspin::scan::moved
