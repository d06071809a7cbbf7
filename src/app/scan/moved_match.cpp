#include "app/scan/moved_match.hpp"

#include <system_error>
#include <utility>

#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/local_file.hpp"

namespace larkspin::scan::moved {
namespace {

// Rows of a folder whose root is missing, or that sat on an unmounted drive,
// must not be taken over: their files may come back when the drive does.
bool match_folder_usable(const MoveCandidate& candidate, FolderCache& folders) {
    if (auto known = folders.find(candidate.folder_root); known != folders.end()) return known->second;
    std::error_code ec;
    const bool usable = std::filesystem::is_directory(candidate.folder_root, ec) && !ec && !candidate.root_was_mount;
    folders.emplace(candidate.folder_root, usable);
    return usable;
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

bool is_eligible_candidate(const NewFile& file, const MoveCandidate& candidate, FolderCache& folders) {
    if (!match_folder_usable(candidate, folders)) return false;
    std::error_code ec;
    const bool old_exists = std::filesystem::exists(candidate.file_path, ec);
    if (ec) return false;
    if (!old_exists) return true;
    // The old file is still there: only the same file reached by another
    // spelling of its path may be taken over.
    const auto old_canonical = std::filesystem::canonical(candidate.file_path, ec);
    if (ec) return false;
    const auto new_canonical = std::filesystem::canonical(file.path, ec);
    if (ec) return false;
    return old_canonical == new_canonical;
}

std::vector<MovedFile> match_moved_files(const std::vector<NewFile>& files,
                                         const std::vector<MoveCandidate>& candidates) {
    std::unordered_map<std::int64_t, std::vector<const MoveCandidate*>> by_size;
    for (const MoveCandidate& candidate : candidates) by_size[candidate.file_size].push_back(&candidate);

    FolderCache folders;
    std::unordered_map<std::int64_t, int> claims;
    std::vector<MatchedFile> matched;
    for (const NewFile& file : files) {
        const auto sized = by_size.find(file.size);
        if (sized == by_size.end()) continue;
        std::vector<const MoveCandidate*> eligible;
        for (const MoveCandidate* candidate : sized->second)
            if (is_eligible_candidate(file, *candidate, folders)) eligible.push_back(candidate);
        if (eligible.empty()) continue;
        auto matching = match_by_content(file, eligible);
        for (const MoveCandidate* candidate : matching) ++claims[candidate->id];
        matched.push_back({scanner::extract::path_text(file.path), std::move(matching)});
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
