#pragma once
// Lyrics from metadata-enricher plug-ins (worlds 2 and 3): every enabled plug-in
// that offers lyrics is asked at once; after the first answer the lookup waits at
// most two seconds more for a better timed one (a word-timed answer ends it at
// once), rejects answers whose text is not the format they declare, and stores
// the best one with its translations and pronunciations. Blocking: runs on a
// blocking-pool task; the plug-in calls run on the plug-in call threads.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/lyrics/lyrics_result.hpp"
#include "app/lyrics/track_context.hpp"
#include "core/plugins/metadata_world.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::plugins {
class EnricherCalls;
struct EnricherOutcome;
struct EnricherRequest;
}

namespace larkspin::lyrics::plugin_lyrics {

inline constexpr std::string_view kCapability = "lyrics";
inline constexpr std::string_view kProviderPrefix = "plugin:";
inline constexpr std::int64_t kGracePeriodMs = 2'000;

struct RankedAnswer {
    std::uint8_t sync_level = 0;  // of the primary document
    std::string plugin_id;
    plugins::metadata_world::LyricsAnswer answer;
};

struct PluginLyricsOutcome {
    LyricsResult saved;
    std::string plugin_id;
    plugins::metadata_world::LyricsAnswer answer;  // as received
};

// Asks, ranks and stores; with `only_plugin` just that plug-in (when it is
// enabled and offers lyrics). Fails only on the plug-in listing or the store.
tl::expected<std::optional<PluginLyricsOutcome>, AppError> lookup(plugins::EnricherCalls& calls, db::Pool& pool,
                                                                  const LyricsTrackContext& context,
                                                                  const std::optional<std::string>& only_plugin);

// Stores one plug-in's answer (none when its primary document is rejected).
tl::expected<std::optional<LyricsResult>, AppError> store_answer(db::Pool& pool, const std::string& file_hash,
                                                                 const std::string& plugin_id, std::int64_t track_id,
                                                                 const plugins::metadata_world::LyricsAnswer& answer);

// One selected plug-in and whether it implements the version-3 world.
struct Selected {
    std::string id;
    bool version3 = false;
};

// One plug-in's call: the lyrics function of its world, with the track query
// (version 3) or only the artist and the title (version 2). The plug-in call
// threads make the call under the plug-in's call lock (EnricherCalls::fan_out).
plugins::EnricherRequest call_plugin(const Selected& plugin, const plugins::metadata_world::TrackQuery& query);

// What one plug-in's task gives the lookup once its call has ended or its time
// limit has passed (the fan-out starts the call at once and counts the limit from
// there): a ranked answer, or none after logging a time-out, panic, load or run
// failure, or a primary document that is not the format it declares.
std::optional<RankedAnswer> ask_plugin(plugins::EnricherOutcome&& outcome);

// The declared format when the text is not blank and reads as that format.
std::optional<Format> check_primary(const std::string& plugin_id,
                                    const plugins::metadata_world::LyricsDocument& document);

// One step of collecting: none when collecting ends (nothing more will come, or
// `stop_at_ms` has passed); an empty inner value when a plug-in gave nothing.
using NextAnswer = std::function<std::optional<std::optional<RankedAnswer>>(std::optional<std::int64_t> stop_at_ms)>;

// The answers in arrival order, collected until the sources end, a word-timed
// answer arrives, or the grace period after the first answer has passed.
std::vector<RankedAnswer> collect_answers(const NextAnswer& next);

// Highest sync level first; equal levels keep their arrival order.
void rank(std::vector<RankedAnswer>& answers);

}  // namespace larkspin::lyrics::plugin_lyrics
