#pragma once
// Copying one planned file and its lyrics companions into the import folder
// under a free name.
#include <filesystem>
#include <mutex>
#include <string>

#include "app/drop_import/plan.hpp"
#include "app/drop_import/report.hpp"

namespace larkspin::drop_import {

// A taken name is retried as "<stem> (n).<ext>" for n from 2 up to this.
inline constexpr int kMaxNameNumber = 99;
inline constexpr std::string_view kNoFreeName = "no free name at the target";

// Held while one entry and its companions are copied, so that two imports
// running at once in this process never pick the same free name. Process-wide by
// design: every import in this process shares it.
inline constinit std::mutex COPY_LOCK;

// The destination with " (n)" after its stem: Track.flac -> Track (2).flac.
std::filesystem::path numbered_name(const std::filesystem::path& destination, int n);

// Copies the entry under its planned name or the first free numbered one, then
// its companions beside it. A file already at a candidate name that has the
// source's exact content counts as already copied and ends the search; every
// failure is logged and counted in `report.errors`. Blocking; takes COPY_LOCK.
void copy_entry(const DropPlanEntry& entry, DropImportResult& report);

}  // namespace larkspin::drop_import
