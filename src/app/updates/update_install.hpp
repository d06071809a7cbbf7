#pragma once
// Installing a pending update: each candidate in turn is downloaded into a
// staging file beside the program, with progress and a stall watch; the first
// download that arrives is checked against its minisign signature (which, while
// the settings require it, must name the candidate's version in its trusted
// comment) and, when it verifies, replaces the program (fsync, mode 0755,
// rename over) and is started detached. A failed check leaves the program as it
// was. Blocking.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/updates/update_candidate.hpp"
#include "app/updates/update_records.hpp"

namespace larkspin::updater {

struct InstallOptions {
    std::filesystem::path program;                   // the file replaced; /proc/self/exe by default
    std::chrono::milliseconds stall_limit{30'000};  // no data for this long ends an attempt
    // Once per received chunk; "downloaded" starts again for each candidate.
    std::function<void(const UpdateProgress&)> on_progress;
};

InstallOptions default_install_options();

// A failure of the install as the user sees it: "updater: " and the text with
// every URL's query and credentials taken out, since a release host's address
// may carry a token.
std::string updater_error(std::string_view text);

// Whether `name` is a staging file of `program` (".<program's name>.update-" and
// six letters or digits), which a killed install leaves beside the program.
bool is_staging_name(const std::filesystem::path& program, std::string_view name);

// Takes the pending list (unless offline mode is on) and tries its candidates.
// Answers the started program's process id; the caller then ends this process.
tl::expected<pid_t, AppError> install_update(PendingUpdate& pending, const InstallOptions& options);

}  // namespace larkspin::updater
