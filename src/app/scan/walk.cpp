#include "app/scan/walk.hpp"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/scan/parallel_each.hpp"
#include "app/scan/walk_tree.hpp"
#include "app/tasks/registry.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/clips/pairing.hpp"
#include "core/scanner/extract/indexable.hpp"
#include "core/scanner/extract/local_file.hpp"

namespace larkspin::scan::walk {
namespace {

constexpr std::string_view kWalkLogTarget = "larkspin_lib::commands::scan::walk";
constexpr std::string_view kWalkNotAFolder = "it is not a folder";
constexpr std::string_view kWalkUnreadablePart = "could not read part of a library folder";
constexpr std::string_view kWalkClipsLeftOut = "music videos left out of the walk as clips";
constexpr std::string_view kWalkFolderLeftOut = "folder left out of the scan";
constexpr std::string_view kWalkPathTooLong = "its path is too long for the system to open";

// Cancellation and progress take the task registry's lock, so they are looked
// at only every this many entries (and cancellation also at each folder).
constexpr std::uint64_t kWalkReportEvery = 32;
// Files per turn of a worker that reads contents for the indexable test.
constexpr std::size_t kWalkContentTurn = 64;

class FolderWalk {
public:
    FolderWalk(const std::filesystem::path& root, TaskHandle* task) : root_(root), task_(task) {}

    TreeStep visit(const TreeItem& item) {
        const auto* entry = std::get_if<TreeEntry>(&item);
        if (entry != nullptr && is_media_folder(*entry)) return TreeStep::SkipFolder;
        const std::uint64_t seen = seen_++;
        const bool report_point = seen % kWalkReportEvery == 0;
        if (task_ != nullptr && (report_point || (entry != nullptr && entry->kind == EntryKind::Folder)) &&
            task_->is_cancelled()) {
            end_ = WalkOutcome{WalkOutcome::Cancelled{}};
            return TreeStep::Stop;
        }
        if (entry != nullptr) {
            if (task_ != nullptr && report_point) report(*entry);
            return take_entry(*entry);
        }
        return take_error(std::get<TreeError>(item));
    }

    WalkOutcome finish() {
        if (end_) return std::move(*end_);
        take_decodable();
        if (task_ != nullptr && task_->is_cancelled()) return WalkOutcome{WalkOutcome::Cancelled{}};
        const std::size_t clips = leave_out_clips(listed_.audio_files, task_);
        if (task_ != nullptr && task_->is_cancelled()) return WalkOutcome{WalkOutcome::Cancelled{}};
        if (clips > 0) log::debug(kWalkLogTarget, kWalkClipsLeftOut, {{"clips", clips}});
        return WalkOutcome{std::move(listed_)};
    }

private:
    // Only below the root, and only the exact name: the program itself creates
    // it in that spelling.
    static bool is_media_folder(const TreeEntry& entry) {
        return entry.depth > 0 && entry.kind == EntryKind::Folder && entry.path.filename() == kMediaFolderName;
    }

    void report(const TreeEntry& entry) {
        task_->set_progress(text_candidates_, 0);
        // The folder being walked: the entry itself when it is one, else the
        // folder that holds it.
        const std::filesystem::path folder = entry.kind == EntryKind::Folder ? entry.path
                                             : entry.path.has_parent_path() ? entry.path.parent_path()
                                                                            : root_;
        task_->set_detail(scanner::extract::path_text(folder));
    }

    TreeStep take_entry(const TreeEntry& entry) {
        if (entry.depth == 0 && entry.kind != EntryKind::Folder) {
            end_ = WalkOutcome{WalkOutcome::Failed{std::string(kWalkNotAFolder)}};
            return TreeStep::Stop;
        }
        // Only regular files are offered to the indexable test: opening a pipe
        // named like an audio file would block the scan for good.
        if (entry.kind != EntryKind::File) return TreeStep::Continue;
        const auto by_name = scanner::extract::indexable_by_name(entry.path);
        if (by_name == scanner::extract::IndexableByName::No) return TreeStep::Continue;
        const bool text = scanner::extract::has_text_path(entry.path);
        if (text) ++text_candidates_;
        candidates_.push_back(
            Candidate{entry.path.native(), by_name == scanner::extract::IndexableByName::ByContent, text});
        return TreeStep::Continue;
    }

    // The files whose contents decide are read on the scan's workers (a rescan
    // would otherwise open every Ogg file one after another on this thread);
    // the rest keep the order the walk met them in. A refusal is rare, so each
    // candidate has only a pointer's room for one: a refusal's place for every
    // candidate took ten times that, and with the listing and the candidates it
    // was held at once at the walk's end, the peak of a large folder's walk.
    void take_decodable() {
        std::vector<std::unique_ptr<scanner::extract::ContentRefusal>> refused(candidates_.size());
        const auto keep_going = [this] { return task_ == nullptr || !task_->is_cancelled(); };
        parallel_each(candidates_.size(), scan_parallelism(), kWalkContentTurn, keep_going, [&](std::size_t i) {
            if (!candidates_[i].by_content) return;
            if (auto refusal = scanner::extract::content_refusal(std::filesystem::path(candidates_[i].path)))
                refused[i] = std::make_unique<scanner::extract::ContentRefusal>(std::move(*refusal));
        });
        listed_.audio_files.reserve(text_candidates_);
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            if (refused[i] && !refused[i]->may_be_damaged) {
                scanner::extract::log_content_refusal(std::filesystem::path(candidates_[i].path), *refused[i]);
                continue;
            }
            if (refused[i]) {
                listed_.left_out.push_back(WalkOutcome::Listed::LeftOut{std::filesystem::path(std::move(candidates_[i].path)),
                                                                        std::move(refused[i]->message),
                                                                        std::move(refused[i]->reason)});
                continue;
            }
            if (candidates_[i].text_path) listed_.audio_files.push_back(std::move(candidates_[i].path));
            else listed_.refused_names.emplace_back(std::move(candidates_[i].path));
        }
        candidates_.clear();
    }

    TreeStep take_error(const TreeError& error) {
        if (error.depth == 0) {
            end_ = WalkOutcome{WalkOutcome::Failed{error.text}};
            return TreeStep::Stop;
        }
        log::debug(kWalkLogTarget, kWalkUnreadablePart,
                   {{"error", scanner::extract::path_text(error.path) + ": " + error.text}});
        // No stored track can lie below a path the system does not open, so
        // such a folder is not an unreadable part whose tracks are kept: it is
        // an error of every scan, named, until the tree is made shallower.
        if (error.code == ENAMETOOLONG) {
            listed_.left_out.push_back(WalkOutcome::Listed::LeftOut{error.path, std::string(kWalkFolderLeftOut),
                                                                    std::string(kWalkPathTooLong)});
            return TreeStep::Continue;
        }
        listed_.unreadable.push_back(UnreadablePart{error.path.empty() ? root_ : error.path, error.text});
        return TreeStep::Continue;
    }

    // A file the name test let through, in walk order; its path's own bytes.
    struct Candidate {
        std::string path;
        bool by_content = false;  // its content still decides
        bool text_path = false;   // its path is UTF-8
    };

    const std::filesystem::path& root_;
    TaskHandle* task_;
    std::uint64_t seen_ = 0;
    std::vector<Candidate> candidates_;
    std::uint64_t text_candidates_ = 0;  // those with a UTF-8 path
    WalkOutcome::Listed listed_;
    std::optional<WalkOutcome> end_;
};

}  // namespace

WalkOutcome walk_folder(const std::filesystem::path& root, TaskHandle* task) {
    FolderWalk walk(root, task);
    walk_tree(root, [&walk](const TreeItem& item) { return walk.visit(item); });
    return walk.finish();
}

std::size_t leave_out_clips(std::vector<std::string>& files, const TaskHandle* task) {
    const std::vector<std::size_t> candidates = scanner::clips::clip_candidates(files);
    if (candidates.empty()) return 0;
    scanner::clips::CancelCheck is_cancelled;
    if (task != nullptr) is_cancelled = [task] { return task->is_cancelled(); };
    scanner::clips::ClipSet clips;
    scanner::clips::confirm_local_clips(files, candidates, is_cancelled, clips);
    if (clips.empty()) return 0;
    std::vector<std::string> kept;
    kept.reserve(files.size() - clips.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!clips.contains(i)) kept.push_back(std::move(files[i]));
    files = std::move(kept);
    return clips.size();
}

}  // namespace larkspin::scan::walk
