#pragma once
// The enrichment switches of a profile ("profile_setting"): whether the
// background pass runs at all and what an applied album decision may fill.
// Only "1" and "true" are on; any other stored text is off; a missing row, a
// NULL value or a failed read gives the default. Blocking.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_context.hpp"
#include "core/enrichment/album_store.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::enrichment {

inline constexpr std::string_view kEnabledKey = "enrichment.enabled";
inline constexpr std::string_view kFillGenresKey = "enrichment.fill_genres";
inline constexpr std::string_view kFillDatesKey = "enrichment.fill_dates";
inline constexpr std::string_view kFillCoversKey = "enrichment.fill_covers";
inline constexpr std::string_view kFillCreditsKey = "enrichment.fill_credits";

bool bool_setting(db::Pool& pool, std::string_view key, bool fallback);

// The four fill switches, each on by default.
FillPolicy read_fill_policy(db::Pool& pool);

namespace engine {

// The fill switches of the context's profile while it is the active one.
tl::expected<FillPolicy, AppError> fill_options(const EngineContext& context);

}  // namespace engine
}  // namespace larkspin::enrichment
