/*
 * Reads the fill switches of a profile, either from a given pool or from the pool of a context's
 * profile. Only the second way can fail, and only because that profile is not available.
 */
#include "app/enrichment/engine_settings.hpp"

#include "app/preferences/setting_read.hpp"
#include "core/db/pool.hpp"

namespace larkspin::enrichment {

// The four switches are separate reads, so one changed meanwhile may be seen beside older values
// of the others.
FillPolicy read_fill_policy(db::Pool& pool) {
    FillPolicy fills;
    fills.genres = preferences::read_switch(pool, preferences::setting::enrichment_fill_genres);
    fills.dates = preferences::read_switch(pool, preferences::setting::enrichment_fill_dates);
    fills.covers = preferences::read_switch(pool, preferences::setting::enrichment_fill_covers);
    fills.credits = preferences::read_switch(pool, preferences::setting::enrichment_fill_credits);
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
