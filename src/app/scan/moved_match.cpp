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

// Per folder root path: whether rows of that folder may move. Rows of a folder
// whose root is missing, or that sat on an unmounted drive, must not be taken
// over: their files may come back when the drive does.
using FolderUsable = std::unordered_map<std::string, bool>;

bool match_folder_usable(const MoveCandidate& candidate, FolderUsable& folders) {
    if (auto known = folders.find(candidate.folder_root); known != folders.end()) return known->second;
    std::error_code ec;
    const bool usable = std::filesystem::is_directory(candidate.folder_root, ec) && !ec && !candidate.root_was_mount;
    folders.emplace(candidate.folder_root, usable);
    return usable;
}

// The eligible candidates of one size, sorted by what became of their old files.
struct SizeGroup {
    // Old file gone: any new file of the size may take the row over.
    std::vector<const MoveCandidate*> gone;
    // Old file still there, by its canonical path: only the same file reached by
    // another spelling of its path may take the row over.
    std::unordered_multimap<std::string, const MoveCandidate*> present;
};

using SizeGroups = std::unordered_map<std::int64_t, SizeGroup>;

// What the checks of one candidate's old file found.
struct OldFileCheck {
    enum class Found { LeftOut, Gone, Present } found = Found::LeftOut;
    std::string canonical;  // when present
};

// Looks at every candidate's folder and old file once; candidates whose checks
// fail are left out. The folders, few, are looked at first and in order; the old
// files on the scan's workers, since nearly every row of a library can share its
// size with some added file.
SizeGroups match_group_candidates(const std::vector<MoveCandidate>& candidates) {
    FolderUsable folders;
    for (const MoveCandidate& candidate : candidates) (void)match_folder_usable(candidate, folders);
    auto checks = parallel_results<OldFileCheck>(candidates.size(), kMatchFilesPerTurn, [&](std::size_t i) {
        const MoveCandidate& candidate = candidates[i];
        if (!folders.at(candidate.folder_root)) return OldFileCheck{};
        std::error_code ec;
        const bool old_exists = std::filesystem::exists(candidate.file_path, ec);
        if (ec) return OldFileCheck{};
        if (!old_exists) return OldFileCheck{OldFileCheck::Found::Gone, {}};
        auto canonical = std::filesystem::canonical(candidate.file_path, ec);
        if (ec) return OldFileCheck{};
        return OldFileCheck{OldFileCheck::Found::Present, std::move(canonical).native()};
    });
    SizeGroups groups;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        SizeGroup& group = groups[candidates[i].file_size];
        if (checks[i].found == OldFileCheck::Found::Gone) group.gone.push_back(&candidates[i]);
        if (checks[i].found == OldFileCheck::Found::Present)
            group.present.emplace(std::move(checks[i].canonical), &candidates[i]);
    }
    return groups;
}

// A row that already holds the file's own path is not a move: another scan of the
// folder stored the file since this scan looked its rows up.
std::vector<const MoveCandidate*> match_eligible(const NewFile& file, const std::string& path_text,
                                                 const SizeGroup& group) {
    std::vector<const MoveCandidate*> eligible = group.gone;
    if (group.present.empty()) return eligible;
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(file.path, ec);
    if (ec) return eligible;
    const auto [first, last] = group.present.equal_range(canonical.native());
    for (auto it = first; it != last; ++it)
        if (it->second->file_path != path_text) eligible.push_back(it->second);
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

std::vector<MovedFile> match_moved_files(const std::vector<NewFile>& files,
                                         const std::vector<MoveCandidate>& candidates) {
    const SizeGroups groups = match_group_candidates(candidates);
    // Each file's eligible rows and content are looked at on the scan's workers;
    // the claims are then counted in the files' order.
    auto found = parallel_results<std::optional<MatchedFile>>(
        files.size(), kMatchFilesPerTurn, [&](std::size_t i) -> std::optional<MatchedFile> {
            const NewFile& file = files[i];
            const auto sized = groups.find(file.size);
            if (sized == groups.end()) return std::nullopt;
            std::string path_text = scanner::extract::path_text(file.path);
            const std::vector<const MoveCandidate*> eligible = match_eligible(file, path_text, sized->second);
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
