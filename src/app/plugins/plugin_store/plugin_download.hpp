#pragma once
// Where a plug-in's archive is downloaded from: the registry's own address or the
// release of its repository, then the program's mirror.
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/plugin_store/store_settings.hpp"
#include "core/plugins/registry.hpp"

namespace larkspin::plugin_store {

// An https address whose host is a public IP literal or a name other than
// "localhost" and "*.localhost".
bool is_safe_https_url(std::string_view address);

}  // namespace larkspin::plugin_store

namespace larkspin::plugin_download {

// One or two addresses, tried in order. Fails with "plugin <id>: registry
// download_url is not a safe https URL" for a download_url that is not https to a
// host outside this machine and private networks.
tl::expected<std::vector<std::string>, AppError> candidate_urls(const plugins::RegistryEntry& entry,
                                                                const plugin_store::StoreSettings& settings);

}  // namespace larkspin::plugin_download
