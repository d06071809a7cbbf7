/*
 * Prepares a replacement so that the track's current file moves only as the very last step. stage
 * creates the work folders, copies the new file unless it is adopted, then renames the current
 * file aside, recording each path in a ReplacePlan. A failure after the first folder exists goes
 * through undo_staging, which reads that half-filled plan, so paths must be recorded before the
 * step that can fail.
 */
#include "app/library/services/replace/stage_files.hpp"

#include <optional>

#include "app/db/profile_meta.hpp"
#include "app/library/services/replace/replace_steps.hpp"

namespace larkspin::library::replace {

namespace fs = std::filesystem;

namespace {

std::error_code copy_for_real(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // With no copy option set, an existing target is an error and is not overwritten.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    return ec;
}

std::error_code rename_for_real(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A rename can replace an existing target; the fresh UUID in the name that stage builds keeps
    // the two apart.
    fs::rename(from, to, ec);
    return ec;
}

std::optional<std::string> make_work_folder(const fs::path& folder) {
    std::error_code ec;
    // A folder that already exists is no error, so leftovers of earlier replacements do no harm.
    fs::create_directories(folder, ec);
    if (ec) return "create " + folder.string() + ": " + ec.message();
    return std::nullopt;
}

// Drops what a failed staging added; the current file has not moved yet.
void undo_staging(const ReplacePlan& plan) {
    if (plan.new_copy) {
        std::error_code ec;
        fs::remove(*plan.new_copy, ec);
    }
    remove_empty_work_folders(plan);
}

// The extension without its dot; "" for none, so the copy's name ends in a dot.
std::string bare_extension(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

}  // namespace

StagingOps real_staging_ops() { return StagingOps{copy_for_real, rename_for_real}; }

tl::expected<ReplacePlan, std::string> stage(const fs::path& source, const fs::path& current,
                                             const fs::path& destination, bool adopts, const StagingOps& ops) {
    if (!current.has_parent_path()) return tl::unexpected(std::string("the track's file has no folder"));
    const fs::path root = current.parent_path() / kStagingRoot;
    const fs::path replaced = root / kReplacedFolder;
    if (auto failed = make_work_folder(replaced)) return tl::unexpected(std::move(*failed));

    ReplacePlan plan;
    plan.work_folders.push_back(replaced);
    const std::string name = profile_meta::new_uuid_v4();
    // For "song.mp3" and a UUID U, the old file becomes "U-song.mp3"; a new copy for a ".flac"
    // destination becomes "U.flac".
    plan.aside = replaced / (name + "-" + current.filename().string());

    if (!adopts) {
        const fs::path replacing = root / kReplacingFolder;
        if (auto failed = make_work_folder(replacing)) {
            undo_staging(plan);
            return tl::unexpected(std::move(*failed));
        }
        plan.work_folders.insert(plan.work_folders.begin(), replacing);
        // Set before the copy starts, so that undo_staging also removes a partly written file.
        plan.new_copy = replacing / (name + "." + bare_extension(destination));
        if (const auto ec = ops.copy_new_file(source, *plan.new_copy)) {
            undo_staging(plan);
            return tl::unexpected("copy the new file: " + ec.message());
        }
    }

    if (const auto ec = ops.move_aside(current, plan.aside)) {
        undo_staging(plan);
        return tl::unexpected("move the old file aside: " + ec.message());
    }
    return plan;
}

}  // namespace larkspin::library::replace
