#pragma once
// The enrichment switches of a profile ("profile_setting"): whether the
// background pass runs at all and what an applied album decision may fill.
// Only "1" and "true" are on; any other stored text is off; a missing row, a
// NULL value or a failed read gives the default. Blocking.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_context.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/enrichment/album_store.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::enrichment {

inline constexpr std::string_view kEnabledKey = preferences::setting::enrichment_enabled.key;
inline constexpr std::string_view kFillGenresKey = preferences::setting::enrichment_fill_genres.key;
inline constexpr std::string_view kFillDatesKey = preferences::setting::enrichment_fill_dates.key;
inline constexpr std::string_view kFillCoversKey = preferences::setting::enrichment_fill_covers.key;
inline constexpr std::string_view kFillCreditsKey = preferences::setting::enrichment_fill_credits.key;

// The four fill switches, each on by default.
FillPolicy read_fill_policy(db::Pool& pool);

namespace engine {

// The fill switches of the context's profile while it is the active one.
tl::expected<FillPolicy, AppError> fill_options(const EngineContext& context);

}  // namespace engine
}  // namespace larkspin::enrichment
