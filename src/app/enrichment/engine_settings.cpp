#include "app/enrichment/engine_settings.hpp"

#include <optional>
#include <string>

#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::enrichment {
namespace {

constexpr std::string_view kSettingQuery = "SELECT value FROM profile_setting WHERE key = ?";

std::optional<std::string> stored_setting(db::Pool& pool, std::string_view key) {
    auto value = db::optional_text(pool, kSettingQuery, key);
    // A read that fails counts as a setting never stored.
    return value ? *value : std::nullopt;
}

}  // namespace

bool bool_setting(db::Pool& pool, std::string_view key, bool fallback) {
    const auto value = stored_setting(pool, key);
    if (!value) return fallback;
    return *value == "1" || *value == "true";
}

FillPolicy read_fill_policy(db::Pool& pool) {
    FillPolicy fills;
    fills.genres = bool_setting(pool, kFillGenresKey, true);
    fills.dates = bool_setting(pool, kFillDatesKey, true);
    fills.covers = bool_setting(pool, kFillCoversKey, true);
    fills.credits = bool_setting(pool, kFillCreditsKey, true);
    return fills;
}

namespace engine {

tl::expected<FillPolicy, AppError> fill_options(const EngineContext& context) {
    auto repo = profile_repo(context);
    if (!repo) return tl::unexpected(std::move(repo.error()));
    return read_fill_policy(**repo);
}

}  // namespace engine
}  // namespace larkspin::enrichment
