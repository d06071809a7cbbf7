#pragma once
// Steps of replacing a track's file with another file. The file steps block and
// run on the blocking pool, one at a time for a given replacement; they never
// fail: what they cannot do comes back as a sentence for the caller to report.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/services/replace/replace_plan.hpp"

namespace larkspin::library::replace {

// The track path with its extension swapped for the new file's, in lower case;
// without an extension when the new file has none.
std::filesystem::path path_with_extension_of(const std::filesystem::path& track_path,
                                             const std::filesystem::path& new_file);

// Renames the plan's new copy to `destination` unless something already exists
// there. None when there is no new copy or the rename succeeded.
std::optional<std::string> put_new_file_in_place(const ReplacePlan& plan, const std::filesystem::path& destination);

// Undoes a replacement as far as it can: removes the new copy (at `placed_path`
// when `placed`, else where it was staged), puts the old file back at
// `track_path` and removes the created folders that are empty. None when all of
// that worked; otherwise every problem, joined by "; ".
std::optional<std::string> roll_back(const ReplacePlan& plan, const std::filesystem::path& track_path,
                                     const std::filesystem::path& placed_path, bool placed);

// Removes each work folder of the plan, in order, that is empty; ignores every
// failure (a folder that still holds other files stays).
void remove_empty_work_folders(const ReplacePlan& plan);

// `message`, extended by why the track could not be pointed back when re-pointing
// it failed.
std::string relink_failure_message(std::string_view message, const tl::expected<void, AppError>& relinked);

// `message`, then "; " and what roll_back could not do, when it could not.
std::string join_errors(std::string_view message, const std::optional<std::string>& undone);

}  // namespace larkspin::library::replace
