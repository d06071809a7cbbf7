#include "app/queue/autoplay.hpp"

#include "core/logging/log.hpp"

namespace larkspin::autoplay {
namespace {
constexpr std::string_view kAutoplayLogTarget = "larkspin::queue::autoplay";
constexpr std::string_view kDeleteBatch = "DELETE FROM queue_item WHERE position >= ? AND position < ?";
}  // namespace

std::optional<Batch> top_up(db::Pool& /*pool*/, queue::RepeatMode /*repeat*/, std::string_view /*reason*/) {
    // There is no similar-track selection in this program yet, so auto-play never
    // appends anything.
    return std::nullopt;
}

void remove_abandoned_batch(const std::optional<Batch>& batch, db::Pool& pool) {
    if (!batch || batch->count <= 0) return;
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute(kDeleteBatch, batch->first, batch->first + batch->count);
    });
    if (!done) log::warn(kAutoplayLogTarget, "autoplay: batch removal failed", {{"e", done.error().message}});
}

}  // namespace larkspin::autoplay
