#pragma once
// The updater's two user options in the application settings: whether the
// interface checks by itself ("updater.auto_check") and which release channel it
// follows ("updater.channel"). Reads never fail (a failure gives the default);
// writes answer the database error. Blocking.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::updater {

enum class UpdateChannel { Stable, Beta };

// Beta only for exactly "beta".
UpdateChannel parse_channel(std::string_view text) noexcept;
std::string_view channel_text(UpdateChannel channel) noexcept;

// On unless the value is exactly "0" or exactly "false"; on without a row; on,
// with a warning, when the read fails.
bool read_auto_check(db::Pool& app_pool);
UpdateChannel read_channel(db::Pool& app_pool);

tl::expected<void, AppError> store_auto_check(db::Pool& app_pool, bool enabled);
tl::expected<void, AppError> store_channel(db::Pool& app_pool, UpdateChannel channel);

}  // namespace larkspin::updater
