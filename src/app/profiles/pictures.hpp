#pragma once
// Setting, clearing and start-up checking of profile pictures. A change touches a
// file and a row: the file work happens on a set-aside file first, then the row
// changes, then the file work completes or is undone, so a failure leaves the old
// picture with the old row. The start-up pass repairs what a crash left between.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"
#include "app/profiles/profile_dto.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::profile_avatar {

// The steps of a picture change that can fail on their own.
enum class Step : std::uint8_t {
    ReadPicture,  // load and convert the chosen file
    Stage,        // write the new picture to a set-aside file
    WriteRow,     // store the new digest
    Commit,       // rename the set-aside file over "avatar.png"
    RevertRow,    // put the old digest back after a failed commit
    MoveAside,    // rename "avatar.png" out of the way (clear)
    ClearRow,     // set the digest to NULL (clear)
    PutBack,      // rename the set-aside picture back after a failed clear
    DeleteAside,  // delete the set-aside picture after a clear
    Reconcile,    // the start-up pass over the picture files (only a throw counts)
};

// Test seam, empty in the program: asked before each step. A text makes the step
// fail as the system would have, with that message; an exception thrown from it
// stands for a file task that did not complete.
using FaultHook = std::function<std::optional<std::string>(Step)>;

// Converts the chosen image, then under the profile switch lock stores it as the
// profile's picture. Blocking.
tl::expected<ProfileDto, AppError> set_avatar(AppState& state, std::int64_t profile_id, const std::string& file_path,
                                              const FaultHook& fault = {});

// Under the profile switch lock removes the profile's picture (a profile without
// one succeeds as well). Blocking.
tl::expected<ProfileDto, AppError> clear_avatar(AppState& state, std::int64_t profile_id, const FaultHook& fault = {});

// The profile's record; ProfileNotFound when its row is gone.
tl::expected<ProfileDto, AppError> load_dto(AppState& state, std::int64_t profile_id);

// Brings every row's avatar_hash in step with its "avatar.png" (the file is the
// reference) and deletes leftover set-aside files. Takes no lock. Blocking.
tl::expected<void, AppError> reconcile_rows(db::Pool& app_pool, const AppPaths& paths, const FaultHook& fault = {});

}  // namespace larkspin::profile_avatar

namespace larkspin::profile_pictures {

// The start-up pass as the setup step runs it: a failure is logged as a warning
// and start-up goes on. Blocking.
void reconcile(AppState& state);

}  // namespace larkspin::profile_pictures
