#pragma once
// An on/off profile setting as auto-play reads it: on only for the exact texts
// "1" and "true"; anything else, a missing row and a failed read are off.
// Blocking.
#include <string_view>

#include "app/preferences/setting_table.hpp"
#include "core/db/pool.hpp"

namespace larkspin::autoplay {

// preferences::setting::autoplay or preferences::setting::automix; both start off.
bool read_flag(db::Pool& pool, const preferences::Setting& row);

}  // namespace larkspin::autoplay
