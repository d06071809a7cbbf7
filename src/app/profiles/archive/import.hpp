#pragma once
// Importing a profile archive as a new profile beside the existing ones: the
// manifest is checked before anything is created, the row gets a free name, the
// database and artwork are unpacked into the new profile's folders, the picture
// is brought over, and the database passes the imported-database checks. A
// failure after the row exists removes the row and the folders again. The row is
// noted as an import under way until the import is whole, so a kill at any point
// leaves an import the next start removes (app/state/unfinished_imports.hpp). The
// new profile is not activated. Blocking; a blocking-pool body.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppPaths;
class AppState;
}

namespace larkspin::profiles::archive {

// The answer: the new profile's id and the name it was created under.
struct ImportedProfile {
    std::int64_t id = 0;
    std::string name;
    bool operator==(const ImportedProfile&) const = default;
};

constexpr auto describe(wire::Tag<ImportedProfile>) {
    return wire::record<ImportedProfile>("ImportedProfile", wire::field("id", &ImportedProfile::id),
                                         wire::field("name", &ImportedProfile::name));
}

// Candidate names tried, the name itself first, then "<name> (2)" ... "<name> (1000)".
inline constexpr int kNameAttempts = 1000;

// The steps of an import once its manifest passed, in the order they are taken.
// Each one's result is on disk before the next begins.
enum class ImportStep {
    Registered,        // the row, and its note as an import under way
    Unpacked,          // the database and the artwork in the profile's folders
    PictureInstalled,  // the picture, or none
    Checked,           // the database migrated, reconciled and scrubbed
    Finished,          // the note taken back: the import is whole
};

// Test seam, empty in the program: called after each step. An exception thrown
// from it ends the import there, leaving the rows and files as a process killed
// at that point leaves them.
using ImportStepHook = std::function<void(ImportStep)>;

// Brings the archive's "avatar.png" over to profile `id` as its picture,
// normalised, and answers the stored picture's hash; none when the archive
// holds no picture or one that cannot be used (too large, not a picture: a
// warning, never a failure). Reading the archive or storing the picture can
// fail. Blocking.
tl::expected<std::optional<std::string>, AppError> restore_avatar(const std::filesystem::path& source,
                                                                  const AppPaths& paths, std::int64_t id);

// Imports the archive at `source`, named `name` when it holds more than white
// space, else as its manifest names it. Failures are logged ("profile import
// failed") before they are returned.
tl::expected<ImportedProfile, AppError> import_profile(const AppState& state, const std::filesystem::path& source,
                                                       const std::optional<std::string>& name,
                                                       const ImportStepHook& after_step = {});

}  // namespace larkspin::profiles::archive
