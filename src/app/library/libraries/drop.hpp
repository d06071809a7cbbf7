#pragma once
// Importing files dropped on the window into a library: copied into the import
// folder, which becomes (or already is, or lies in) a library folder, and scanned.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/drop_import/report.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library {

// The library folder the import folder is scanned as: the folder equal to it,
// else the containing folder with the most path components (the first on a tie);
// none when it is to be added to the library. Fails with the "contains" overlap
// message for a library folder inside the import folder. Folders are taken in
// the order given; an equal folder ends the search.
tl::expected<std::optional<std::int64_t>, AppError> import_scan_folder(
    const std::filesystem::path& import_folder, const std::vector<std::pair<std::int64_t, std::string>>& folders);

// `import_folder` is where copies go (none: "no music folder to copy into").
// Nothing dropped answers at once, without a profile. Blocking for the copies
// and the scan.
tl::expected<drop_import::DropImportResult, AppError> import_dropped(
    const AppState& state, const framework::AppHandle* app, std::int64_t library_id,
    const std::vector<std::string>& dropped_paths, const std::optional<std::filesystem::path>& import_folder);

}  // namespace larkspin::library
