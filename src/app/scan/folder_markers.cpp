// The backfill markers at a folder scan's end, and what the writer's results
// tell them about the ReplayGain pass a scan had no rows to run for.
#include <array>

#include "app/scan/folder_scan.hpp"

namespace larkspin::scan::folder {
namespace {

using progress::BackfillKind;

// The order in which a finished scan records its markers.
constexpr std::array<BackfillKind, 7> kMarkerOrder = {
    BackfillKind::Tag,   BackfillKind::Genre,      BackfillKind::Totals, BackfillKind::Artist,
    BackfillKind::Cover, BackfillKind::LegacyText, BackfillKind::Rg,
};

bool lacks_replay_gain(const scanner::extract::ExtractedTrack& record) {
    return !record.rg_track_gain_db && !record.rg_track_peak && !record.rg_album_gain_db && !record.rg_album_peak;
}

// A record whose tags were not read, or whose custom tags were not, came from
// part of what the file holds.
bool read_in_part(const scanner::extract::ExtractedTrack& record) {
    return record.tags_unreadable || !record.extra_tags;
}

// The ReplayGain marker as this scan's own reads earned it: written as done,
// never counted as an attempt. The pass was never needed by this scan, so a
// scan that falls short of it leaves the marker alone: the next scan finds
// the rows without values and runs the pass by the usual rules. A marker
// already written (the pass done before the folder's rows all had values)
// stays as it is.
void record_rg_by_reads(FolderScan& scan) {
    const RgByReads& reads = scan.rg_by_reads;
    if (!reads.possible || !reads.wrote_lacking || reads.spoiled || scan.summary.cancelled) return;
    if (scan.held_back[static_cast<std::size_t>(BackfillKind::Rg)]) return;
    const progress::BackfillMarker stored = progress::read_marker(scan.pool, BackfillKind::Rg, scan.folder_id, false);
    progress::record_marker(scan.pool, scan.folder_id, stored, scan.summary.cancelled, false);
}

}  // namespace

void note_written_for_markers(FolderScan& scan, const scanner::extract::ExtractedTrack& record) {
    if (!lacks_replay_gain(record)) return;
    if (read_in_part(record)) scan.rg_by_reads.spoiled = true;
    else scan.rg_by_reads.wrote_lacking = true;
}

void note_unwritten_for_markers(FolderScan& scan, const std::string& path) {
    // A file with no row leaves none behind; one with a row (unchanged, moved
    // here, another folder's, or one another writer changed meanwhile) keeps a
    // row this scan did not fill.
    if (scan.batches.pending_rows().contains(path) || scan.batches.changed_elsewhere().contains(path))
        scan.rg_by_reads.spoiled = true;
}

void record_markers(FolderScan& scan) {
    for (const BackfillKind kind : kMarkerOrder)
        progress::record_marker(scan.pool, scan.folder_id, scan.marker(kind), scan.summary.cancelled,
                                scan.held_back[static_cast<std::size_t>(kind)]);
    if (!scan.needed(BackfillKind::Rg)) record_rg_by_reads(scan);
}

}  // namespace larkspin::scan::folder
