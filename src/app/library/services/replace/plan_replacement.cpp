/*
 * Decides whether one track's file may be swapped for a proposed file. The planning call loads the
 * track's row, builds the destination from the row's path and the proposed file's extension, and
 * probes the disk in a blocking task. It then asks the player what is playing and looks for other
 * rows that name the destination. Those answers are flattened into plain facts, from which a
 * function without I/O picks the refusal, so the rules can be followed apart from the lookups.
 * Database and task failures come back as errors, while a refusal travels inside a successful
 * verdict.
 */
#include "app/library/services/replace/plan_replacement.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <fmt/format.h>

#include "app/library/edit/tag_update.hpp"
#include "core/base/blocking_task.hpp"
#include "app/netlib/read_only_tracks.hpp"
#include "app/library/services/replace/replace_steps.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::library::replace {

namespace {

// Columns stand in the same order as the fields in the description of TrackFileRow; change both
// together.
constexpr std::string_view kTrackFileRowSql =
    "SELECT file_path, folder_id, codec, duration_ms, sample_rate, bit_depth FROM track WHERE id = ?";
// The second condition leaves out the track itself, whose row may well name the same path when the
// extension stays the same.
constexpr std::string_view kOtherTrackAtSql = "SELECT id FROM track WHERE file_path = ? AND id <> ?";
constexpr std::int64_t kMinDurationToleranceMs = 2000;

AudioProbe facts_of_row(const TrackFileRow& row) {
    return AudioProbe{row.file_path, row.codec, row.duration_ms, row.sample_rate, row.bit_depth};
}

// Whether the destination is someone else's: free when it is the current file
// or the proposed file itself, else taken by anything on disk or any other row.
tl::expected<bool, DatabaseError> destination_taken(db::Pool& pool, const ReplaceVerdict& verdict) {
    // With the proposed file already at the destination, another row naming it does not count as
    // taken: plan_replacement records that row as absorbed instead.
    if (verdict.probe.target_is_current || verdict.probe.source_is_target) return false;
    if (verdict.probe.target_exists) return true;
    // A row can hold a path even when nothing is on disk there, so a free path still needs this
    // lookup.
    auto other = other_track_at(pool, verdict.destination, verdict.track_id);
    if (!other) return tl::unexpected(std::move(other.error()));
    return other->has_value();
}

}  // namespace

std::int64_t duration_tolerance_ms(std::int64_t current_ms) {
    // The two bounds meet at 200000 ms: a track of 180000 ms gets 2000 rather than 1800, one of
    // 300000 ms gets 3000.
    return std::max(current_ms / 100, kMinDurationToleranceMs);
}

std::optional<ReplaceRefusal> first_refusal(const RefusalFacts& facts) {
    if (facts.playing) return refusal::Playing{};
    if (facts.source_is_current) return refusal::SameFile{};
    // Has to come before the duration test, which dereferences replacement_ms.
    if (!facts.is_audio || !facts.replacement_ms) return refusal::NotAudio{};
    // A difference equal to the tolerance still passes: for 240000 ms the tolerance is 2400, so
    // 242400 is accepted and 242401 refused. Shorter files are measured the same way.
    if (std::llabs(*facts.replacement_ms - facts.current_ms) > duration_tolerance_ms(facts.current_ms))
        return refusal::DurationMismatch{facts.current_ms, *facts.replacement_ms};
    if (facts.target_taken) return refusal::TargetTaken{facts.destination};
    return std::nullopt;
}

tl::expected<std::optional<TrackFileRow>, DatabaseError> load_track_file_row(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<TrackFileRow>, DatabaseError> {
            auto stmt = conn.bound(kTrackFileRowSql, track_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto found = (*stmt)->step();
            if (!found) return tl::unexpected(found.error());
            // An absent row is a successful empty result, which keeps it apart from a database
            // error; plan_replacement turns it into its "not found" message.
            if (!*found) return std::optional<TrackFileRow>{};
            auto row = db::read_row<TrackFileRow>(**stmt);
            if (!row) return tl::unexpected(std::move(row.error()));
            return std::optional<TrackFileRow>(std::move(*row));
        });
}

tl::expected<std::optional<std::int64_t>, DatabaseError> other_track_at(db::Pool& pool, const std::string& path,
                                                                       std::int64_t track_id) {
    return pool.with_connection([&](db::SqliteConnection& conn) {
        return scanner::upserts::optional_row_id(conn, kOtherTrackAtSql, path, track_id);
    });
}

tl::expected<ReplaceVerdict, AppError> plan_replacement(db::Pool& pool, const audio::AudioEngine* engine,
                                                        std::int64_t track_id, const std::string& source_path) {
    auto row = load_track_file_row(pool, track_id);
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    if (!*row) return tl::unexpected(AppError::other(fmt::format("track {} not found", track_id)));
    // Comes before the probe, so a network track's path is never handed to the file-system
    // questions below.
    if (auto refused = netlib::refuse_network_track((*row)->file_path); !refused)
        return tl::unexpected(std::move(refused.error()));

    ReplaceVerdict verdict;
    verdict.track_id = track_id;
    verdict.row = std::move(**row);
    verdict.source_path = source_path;
    const std::filesystem::path current = verdict.row.file_path;
    // Both the probe and the row lookups use this path, so it is fixed first. A current "song.mp3"
    // and a proposed "New.FLAC" give "song.flac" in the current file's folder.
    const std::filesystem::path destination = path_with_extension_of(current, source_path);
    verdict.destination = destination.string();

    auto probed = base::run_blocking_task([&] { return probe_replacement(source_path, destination, current); });
    // Only a failure of the task itself ends here; a proposed file that cannot be opened merely
    // leaves the probe's facts empty.
    if (!probed) return tl::unexpected(AppError::other("probe task failed: " + probed.error()));
    verdict.probe = std::move(*probed);
    // Without an engine the id is 0, which matches no positive track id, so nothing counts as
    // playing.
    const std::int64_t playing = engine ? engine->current_track_id() : 0;

    if (verdict.probe.source_is_target) {
        auto absorbed = other_track_at(pool, verdict.destination, track_id);
        if (!absorbed) return tl::unexpected(AppError(std::move(absorbed.error())));
        verdict.absorbed_track = *absorbed;
    }
    auto taken = destination_taken(pool, verdict);
    if (!taken) return tl::unexpected(AppError(std::move(taken.error())));

    RefusalFacts facts;
    // The absorbed row counts as well, because its file is the very one being taken over. The
    // lookup above must therefore run before this.
    facts.playing = playing == track_id || (verdict.absorbed_track && playing == *verdict.absorbed_track);
    facts.source_is_current = verdict.probe.source_is_current;
    facts.is_audio = verdict.probe.is_audio;
    // Left empty when the stream could not be probed, which first_refusal reports as NotAudio even
    // if the extension is indexable.
    if (verdict.probe.facts) facts.replacement_ms = verdict.probe.facts->duration_ms;
    facts.current_ms = verdict.row.duration_ms;
    facts.target_taken = *taken;
    facts.destination = verdict.destination;
    verdict.refusal = first_refusal(facts);
    return verdict;
}

// The current side comes from the database row and the replacement side from the probed stream.
// Both are filled in for a refused replacement too, as far as they are known.
ReplacementCheck replace_check_of(const ReplaceVerdict& verdict) {
    ReplacementCheck check;
    check.current = facts_of_row(verdict.row);
    check.replacement = verdict.probe.facts;
    check.target_path = verdict.destination;
    check.adopts = verdict.probe.source_is_target;
    check.refusal = verdict.refusal;
    return check;
}

}  // namespace larkspin::library::replace
