#pragma once
// The update check: asks the channel's release manifests one after the other,
// each within a time limit, keeps every update that offers the newest version in
// `PendingUpdate` and answers that version with its notes, or nothing. Blocking
// (one HTTPS request per endpoint).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/updates/update_candidate.hpp"
#include "app/updates/update_records.hpp"
#include "app/updates/update_settings.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::updater {

// Where the manifests live: the code-hosting service and the program's own
// download server, each as "https://host[:port]" with an optional path prefix.
struct UpdateHosts {
    std::string code_hosting;
    std::string download_server;
};

// The origins of the first two endpoints of the compiled-in settings.
UpdateHosts hosts_from(const context::UpdaterSettings& settings);

// The channel's manifest addresses, in the order they are asked.
std::vector<std::string> channel_endpoints(UpdateChannel channel, const UpdateHosts& hosts);

struct CheckOptions {
    context::UpdaterSettings config;
    UpdateHosts hosts;
    std::string running_version;
    std::chrono::milliseconds answer_limit{30'000};  // per endpoint
};

CheckOptions default_check_options(std::string running_version);

// The command's whole work after its argument was read: the switch and offline
// rules, the walk over the endpoints, and the replacement of the pending list.
tl::expected<std::optional<UpdateInfo>, AppError> check_for_update(bool automatic, db::Pool& app_pool,
                                                                   PendingUpdate& pending,
                                                                   const CheckOptions& options);

}  // namespace larkspin::updater
