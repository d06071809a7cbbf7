#pragma once
// The refusal of an installation in offline mode, before and between downloads.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/offline.hpp"

namespace larkspin::plugin_store {

inline tl::expected<void, AppError> refuse_install_offline() {
    if (offline::is_offline()) {
        return tl::unexpected(AppError::coded(ErrorCode::OfflinePluginInstall, "offline mode is on; can't install plugins"));
    }
    return {};
}

}  // namespace larkspin::plugin_store
