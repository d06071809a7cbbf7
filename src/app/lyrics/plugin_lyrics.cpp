/*
 * Turns plug-in answers into one stored lyrics row with its associated documents. lookup selects
 * the plug-ins, builds one request for each and feeds the fan-out's outcomes through ask_plugin
 * into collect_answers; the collected answers are ranked and handed to store_answer one by one
 * until one is stored. Failures of single plug-ins are logged and become empty answers, while a
 * failed listing or database write ends the lookup with an error. Texts are checked against their
 * declared format before they count as answers and again before they are written. The steps share
 * no state beyond what they pass to each other.
 */
#include "app/lyrics/plugin_lyrics.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "app/lyrics/cache.hpp"
#include "app/lyrics/sidecar_export.hpp"
#include "core/base/clock.hpp"
#include "core/base/overloaded.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/lyrics/detect_format.hpp"
#include "core/lyrics/lyrics_format.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::lyrics::plugin_lyrics {

namespace {

namespace world = plugins::metadata_world;

constexpr std::string_view kPluginLogTarget = "larkspin_lib::commands::lyrics::plugin";
// The worlds with a lyrics function, version 2 before version 3.
constexpr world::Version kLyricsV2 = world::kVersions[1];
constexpr world::Version kLyricsV3 = world::kVersions[2];
constexpr std::string_view kSelectIsrc = "SELECT value FROM track_tag WHERE track_id = ? AND key = 'ISRC'";
// OR IGNORE skips a row that breaks a uniqueness rule instead of failing the statement, so a
// conflicting insert leaves the existing row as it is.
constexpr std::string_view kInsertAssociated =
    "INSERT OR IGNORE INTO app.lyrics_associated (file_hash, kind, language, content, format, fetched_at) "
    "VALUES (?, ?, ?, ?, ?, ?)";

Format format_of(world::LyricsFormat format) {
    switch (format) {
        case world::LyricsFormat::Plain:
            return Format::Plain;
        case world::LyricsFormat::Lrc:
            return Format::Lrc;
        case world::LyricsFormat::EnhancedLrc:
            return Format::EnhancedLrc;
        case world::LyricsFormat::Ttml:
            return Format::Ttml;
    }
    // Reached only for a value outside the listed enumerators; the switch has no default, so
    // compilers can warn when a new format is not handled.
    return Format::Plain;
}

// Whatever is not a translation is stored as a pronunciation, so a new document kind needs its own
// text here.
std::string_view kind_text(world::DocumentKind kind) {
    return kind == world::DocumentKind::Translation ? "translation" : "pronunciation";
}

// One failed listing fails the whole selection, even if the other world was already listed. An
// `only_plugin` that neither world lists gives an empty selection, not an error.
tl::expected<std::vector<Selected>, AppError> select_plugins(plugins::EnricherCalls& calls,
                                                             const std::optional<std::string>& only_plugin) {
    std::vector<Selected> selection;
    for (const auto& version : {kLyricsV2, kLyricsV3}) {
        auto ids = calls.enabled_plugins(version.world, kCapability);
        if (!ids) return tl::unexpected(AppError::other(std::move(ids.error())));
        for (auto& id : *ids) {
            if (!only_plugin || id == *only_plugin)
                selection.push_back(Selected{std::move(id), version.world == kLyricsV3.world});
        }
    }
    return selection;
}

// The ISRC only sharpens the query, so a failed read is logged and treated like a missing or blank
// tag; the lookup goes on without it.
std::optional<std::string> read_isrc(db::Pool& pool, std::int64_t track_id) {
    auto value = pool.with_connection(
        [&](db::SqliteConnection& conn) { return db::optional_text(conn, kSelectIsrc, track_id); });
    if (!value) {
        log::debug(kPluginLogTarget, "could not read the track's ISRC",
                   {{"err", value.error().message}, {"track_id", track_id}});
        return std::nullopt;
    }
    if (!*value) return std::nullopt;
    const auto trimmed = text::trim_white_space(**value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

world::TrackQuery query_of(const LyricsTrackContext& context, std::optional<std::string> isrc) {
    world::TrackQuery query;
    query.artist = context.artist_name.value_or("");
    query.title = context.title;
    // A blank album counts as absent; otherwise the name is passed on as it stands, untrimmed.
    if (context.album_title && !text::trim_white_space(*context.album_title).empty()) query.album = context.album_title;
    // The query holds 32 unsigned bits. Zero, negative and larger durations are left unset,
    // because the cast would wrap: 4294967296 would become 0.
    if (context.duration_ms >= 1 && context.duration_ms <= 4'294'967'295LL)
        query.duration_ms = static_cast<std::uint32_t>(context.duration_ms);
    query.isrc = std::move(isrc);
    return query;
}

}  // namespace

plugins::EnricherRequest call_plugin(const Selected& plugin, const world::TrackQuery& query) {
    // The version 2 arguments have no room for album, duration or ISRC, so these are dropped for
    // such a plug-in. The interface name below must follow the same flag as the arguments.
    const std::string argument = plugin.version3 ? wire::to_json(world::LyricsArgsV3{query})
                                                 : wire::to_json(world::LyricsArgsV2{query.artist, query.title});
    return plugins::EnricherRequest{plugin.id,
                                    std::string(plugin.version3 ? kLyricsV3.interface_name : kLyricsV2.interface_name),
                                    std::string(world::kLyrics), argument};
}

std::optional<RankedAnswer> ask_plugin(plugins::EnricherOutcome&& outcome) {
    using Outcome = plugins::EnricherOutcome;
    const std::string plugin_id = outcome.plugin_id;
    auto json = std::visit(
        Overloaded{[&](Outcome::Answered& answered) -> std::optional<std::string> { return std::move(answered.json); },
                   [&](Outcome::Failed& failed) -> std::optional<std::string> {
                       // A plug-in that could not be loaded is a warning. Other errors are first
                       // offered to the sign-in handling, and only those it does not take are
                       // logged here, at debug level.
                       if (failed.error.kind == plugins::PluginCallError::Kind::Runtime) {
                           log::warn(kPluginLogTarget, "plugin lyrics: the plugin could not be loaded",
                                     {{"plugin", plugin_id}, {"err", failed.error.message}});
                       } else if (!plugins::plugin_attention::handle_auth_required(plugin_id, failed.error)) {
                           log::debug(kPluginLogTarget, "plugin lyrics lookup failed",
                                      {{"plugin", plugin_id}, {"err", failed.error.message}});
                       }
                       return std::nullopt;
                   },
                   [&](Outcome::TimedOut&) -> std::optional<std::string> {
                       log::warn(kPluginLogTarget, "plugin lyrics lookup timed out", {{"plugin", plugin_id}});
                       return std::nullopt;
                   },
                   [&](Outcome::Panicked& panicked) -> std::optional<std::string> {
                       log::warn(kPluginLogTarget, "plugin lyrics task panicked",
                                 {{"plugin", plugin_id}, {"e", panicked.error}});
                       return std::nullopt;
                   },
                   [&](Outcome::JoinFailed& failed) -> std::optional<std::string> {
                       log::warn(kPluginLogTarget, "plugin lyrics task join failed; skipping", {{"e", failed.error}});
                       return std::nullopt;
                   }},
        outcome.result);
    if (!json) return std::nullopt;
    auto answer = wire::from_json<std::optional<world::LyricsAnswer>>(*json);
    if (!answer) {
        log::debug(kPluginLogTarget, "plugin lyrics lookup failed", {{"plugin", plugin_id}, {"err", answer.error()}});
        return std::nullopt;
    }
    // A readable reply with no answer in it is an ordinary miss, so it is not logged, unlike the
    // unreadable reply above.
    if (!*answer) return std::nullopt;
    // Checked before the answer is handed on: a mislabelled text must neither start the grace
    // period nor end the collecting in collect_answers.
    const auto format = check_primary(plugin_id, (*answer)->primary);
    if (!format) return std::nullopt;
    // The level is worked out from the text and its confirmed format, so ranking does not rest on
    // a claim by the plug-in.
    const auto level = lyrics_format::sync_level(*format, (*answer)->primary.content);
    return RankedAnswer{level, plugin_id, std::move(**answer)};
}

namespace {

// A kept associated document, or none (logged) for one of the wrong format or
// for a second one of an already filled slot.
std::optional<AssociatedLyrics> keep_associated(const std::string& plugin_id,
                                                  std::set<std::pair<std::string, std::optional<std::string>>>& slots,
                                                  const world::AssociatedLyricsDocument& associated) {
    const auto& document = associated.document;
    const Format declared = format_of(document.format);
    const std::string kind(kind_text(associated.kind));
    const bool blank = text::trim_white_space(document.content).empty();
    const Format sniffed = detect_format(document.content);
    // Blank text is dropped with the same warning as a wrong format, whatever the detection says
    // about it.
    if (blank || sniffed != declared) {
        log::warn(kPluginLogTarget, "plugin lyrics: dropping an associated document that is not the format it declared",
                  {{"plugin", plugin_id},
                   {"kind", kind},
                   {"declared", format_name(declared)},
                   {"sniffed", format_name(sniffed)}});
        return std::nullopt;
    }
    // The slot is taken only after the format check, so a rejected English translation does not
    // block a good one later in the same answer. Two documents of one kind without a language
    // share a slot, since empty optionals compare equal.
    if (!slots.emplace(kind, document.language).second) {
        log::warn(kPluginLogTarget, "plugin lyrics: dropping a second document for a slot already filled",
                  {{"plugin", plugin_id}, {"kind", kind}, {"language", document.language.value_or("")}});
        return std::nullopt;
    }
    return AssociatedLyrics{kind, document.language, document.content, declared};
}

// Writes the primary row and the associated rows in one transaction, all with the same
// `fetched_at`. Each failure returns before the commit, so a new primary text is never committed
// without its documents.
tl::expected<void, DatabaseError> write_answer(db::Pool& pool, const std::string& file_hash,
                                               const world::LyricsDocument& primary, Format format,
                                               const std::string& provider, const std::vector<AssociatedLyrics>& kept,
                                               std::int64_t fetched_at) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(tx.error());
    if (auto up = lyrics_cache::upsert_row(std::nullopt, **tx, file_hash, primary.content, format, LyricsSource::Api,
                                           provider, primary.language, fetched_at);
        !up)
        return up;
    // Must run before the inserts below: they ignore conflicts, so a conflicting row left from an
    // earlier answer for this file would win over the new one.
    if (auto gone = lyrics_cache::delete_bundle(**tx, file_hash); !gone) return gone;
    for (const auto& document : kept) {
        if (auto added = (*tx)->execute(kInsertAssociated, file_hash, document.kind, document.language,
                                        document.content, format_name(document.format), fetched_at);
            !added)
            return added;
    }
    return tx->commit();
}

}  // namespace

// Used by ask_plugin to filter answers and again by store_answer, which can also be called
// directly with an answer that never went through ask_plugin.
std::optional<Format> check_primary(const std::string& plugin_id, const world::LyricsDocument& document) {
    const Format declared = format_of(document.format);
    const Format sniffed = detect_format(document.content);
    if (!text::trim_white_space(document.content).empty() && sniffed == declared) return declared;
    log::warn(kPluginLogTarget, "plugin lyrics rejected: primary document is not the format it declared",
              {{"plugin", plugin_id}, {"declared", format_name(declared)}, {"sniffed", format_name(sniffed)}});
    return std::nullopt;
}

std::vector<RankedAnswer> collect_answers(const NextAnswer& next) {
    std::vector<RankedAnswer> answers;
    // Empty until the first usable answer, so up to then `next` gets no stop time and the wait is
    // bounded only by the source.
    std::optional<std::int64_t> deadline;
    while (auto step = next(deadline)) {
        // An empty step is skipped before the deadline is set, so a plug-in that failed quickly
        // does not cut short the time of the others.
        if (!*step) continue;
        answers.push_back(std::move(**step));
        // Level 2 is the word-timed one; waiting longer could not bring a better answer.
        if (answers.back().sync_level == 2) break;
        // Set once and not moved by later answers: with a first answer at 10000 ms the stop time
        // stays 12000, even if another arrives at 11500. The monotonic clock keeps changes of the
        // system time out of it.
        if (!deadline) deadline = clock::monotonic_ms() + kGracePeriodMs;
    }
    return answers;
}

// The sort must be stable: levels 1, 0, 1 from plug-ins A, B, C give A, C, B, so the quicker of
// two equal answers is tried first.
void rank(std::vector<RankedAnswer>& answers) {
    std::stable_sort(answers.begin(), answers.end(),
                     [](const RankedAnswer& a, const RankedAnswer& b) { return a.sync_level > b.sync_level; });
}

tl::expected<std::optional<LyricsResult>, AppError> store_answer(db::Pool& pool, const std::string& file_hash,
                                                                 const std::string& plugin_id, std::int64_t track_id,
                                                                 const world::LyricsAnswer& answer) {
    const auto format = check_primary(plugin_id, answer.primary);
    if (!format) return std::optional<LyricsResult>{};
    // Lives for one answer, so slots are compared only among the documents of the same plug-in
    // reply; the first good document of a slot is kept.
    std::set<std::pair<std::string, std::optional<std::string>>> slots;
    std::vector<AssociatedLyrics> kept;
    for (const auto& associated : answer.associated) {
        if (auto document = keep_associated(plugin_id, slots, associated)) kept.push_back(std::move(*document));
    }
    const std::string provider = std::string(kProviderPrefix) + plugin_id;
    if (auto written = write_answer(pool, file_hash, answer.primary, *format, provider, kept, clock::now_ms());
        !written)
        return tl::unexpected(AppError(written.error()));
    // Runs after the commit, so an answer that could not be written to the database is not
    // exported either.
    lyrics_cache::export_sidecar(pool, file_hash, answer.primary.content, *format, LyricsSource::Api);
    LyricsResult result =
        lyrics_cache::stored_result(track_id, answer.primary.content, *format, LyricsSource::Api, provider);
    // `kept` is moved only here because write_answer had to read it first; the result thus carries
    // just the documents that passed the checks.
    result.associated = std::move(kept);
    return result;
}

tl::expected<std::optional<PluginLyricsOutcome>, AppError> lookup(plugins::EnricherCalls& calls, db::Pool& pool,
                                                                  const LyricsTrackContext& context,
                                                                  const std::optional<std::string>& only_plugin) {
    auto selection = select_plugins(calls, only_plugin);
    if (!selection) return tl::unexpected(std::move(selection.error()));
    // No plug-in to ask is an empty result rather than an error, and it saves the ISRC query and
    // the fan-out.
    if (selection->empty()) return std::optional<PluginLyricsOutcome>{};

    const bool any_version3 =
        std::any_of(selection->begin(), selection->end(), [](const Selected& s) { return s.version3; });
    // The tag is read only when a version 3 plug-in was selected, as the version 2 arguments would
    // leave it out anyway.
    const auto query = query_of(context, any_version3 ? read_isrc(pool, context.track_id) : std::nullopt);
    std::vector<plugins::EnricherRequest> requests;
    for (const auto& plugin : *selection) requests.push_back(call_plugin(plugin, query));

    // The lambda is called at once and bounds the life of `fan_out`, which is destroyed before
    // ranking and storing begin.
    auto answers = [&] {
        auto fan_out = calls.fan_out(std::move(requests));
        // The two layers of optional mean different things: an empty outer value ends the
        // collecting, while an empty inner one from ask_plugin only skips that plug-in.
        return collect_answers([&](std::optional<std::int64_t> stop_at) -> std::optional<std::optional<RankedAnswer>> {
            auto outcome = fan_out.next(stop_at);
            if (!outcome) return std::nullopt;
            return ask_plugin(std::move(*outcome));
        });
    }();
    rank(answers);
    // Best answer first. One that store_answer rejects gives way to the next, but a database error
    // ends the loop, so no weaker answer is tried after it.
    for (auto& ranked : answers) {
        auto stored = store_answer(pool, context.file_hash, ranked.plugin_id, context.track_id, ranked.answer);
        if (!stored) return tl::unexpected(std::move(stored.error()));
        if (*stored)
            return std::optional<PluginLyricsOutcome>(
                PluginLyricsOutcome{std::move(**stored), std::move(ranked.plugin_id), std::move(ranked.answer)});
    }
    return std::optional<PluginLyricsOutcome>{};
}

}  // namespace larkspin::lyrics::plugin_lyrics
