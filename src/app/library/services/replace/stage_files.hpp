#pragma once
// Staging a track-file replacement so that it can always be undone: beside the
// track's file, in ".larkspin", the new file is copied into "replacing" and the
// old file is moved into "replaced", both under one fresh random name. Blocking.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

#include "app/library/services/replace/replace_plan.hpp"

namespace larkspin::library::replace {

// The work folders, beside the track's file: "<folder>/.larkspin/replacing" and
// "<folder>/.larkspin/replaced".
inline constexpr std::string_view kStagingRoot = ".larkspin";
inline constexpr std::string_view kReplacingFolder = "replacing";
inline constexpr std::string_view kReplacedFolder = "replaced";

// The two file operations of staging; the defaults copy and rename for real.
// Each answers the system error, or none.
struct StagingOps {
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> copy_new_file;
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> move_aside;
};

StagingOps real_staging_ops();

// Copies `source` into "replacing" (named after a fresh UUID and the
// destination's extension) unless `adopts`, then renames `current` into
// "replaced" (the UUID, "-" and its name). Fails with "the track's file has no
// folder", "create {}: {}", "copy the new file: {}" or "move the old file aside:
// {}"; a failure leaves the current file where it was and removes what staging
// added (folders only when empty; ".larkspin" always stays).
tl::expected<ReplacePlan, std::string> stage(const std::filesystem::path& source, const std::filesystem::path& current,
                                             const std::filesystem::path& destination, bool adopts,
                                             const StagingOps& ops = real_staging_ops());

}  // namespace larkspin::library::replace
