#pragma once
// Downloading a plug-in's archive: each source in turn until one delivers a zip
// archive of at most 64 MiB, through a client that follows at most ten
// redirects, only to public https addresses, and connects only to public
// addresses.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/plugin_store/store_settings.hpp"

namespace larkspin::plugin_store {

inline constexpr std::uint64_t kMaxArchiveBytes = 67'108'864;

// The archive bytes, or every source's failure ("download <address>: <why>")
// joined by "; ". Offline mode, also when it is switched on between sources,
// ends it with the coded OfflinePluginInstall error. Blocking.
tl::expected<std::vector<std::uint8_t>, AppError> download_archive(const std::vector<std::string>& sources,
                                                                   const StoreSettings& settings);

}  // namespace larkspin::plugin_store
