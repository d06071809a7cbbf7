/*
 * Defines the kinds of background task and the record of one listed task, and states how both are
 * written for the interface. Each type has a constexpr describe() overload picked by its
 * wire::Tag, which pairs enumerators with text and members with field names. TaskEntry holds a
 * TaskKind, so describing an entry relies on the description of the kind as well.
 */
#pragma once
// The kinds of long-running background task and one task as the interface lists
// it (the answer of "list_tasks" and the payload of "tasks:changed").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/wire/describe.hpp"

namespace larkspin {

// Numbered 0 to 15; the interface sees the names of describe() below.
enum class TaskKind : std::uint8_t {
    // Only this value is written out and the rest follow by position, so Backup is 6 because it
    // stands six places later. A kind inserted in the middle renumbers all those after it.
    LibraryScan = 0,
    Analysis,
    LyricsPrefetch,
    CatalogueMirror,
    Reconcile,
    Upload,
    Backup,
    Thumbnails,
    DropImport,
    Spectrogram,
    CacheMove,
    Enrichment,
    ReleaseRadar,
    TagWorkshop,
    PodcastRefresh,
    PodcastDownload,
};

// A new kind needs its own pair here, since nothing derives the text from the enumerator's name.
constexpr auto describe(wire::Tag<TaskKind>) {
    return wire::enumeration<TaskKind>("TaskKind", {
                                                       {TaskKind::LibraryScan, "library_scan"},
                                                       {TaskKind::Analysis, "analysis"},
                                                       {TaskKind::LyricsPrefetch, "lyrics_prefetch"},
                                                       {TaskKind::CatalogueMirror, "catalogue_mirror"},
                                                       {TaskKind::Reconcile, "reconcile"},
                                                       {TaskKind::Upload, "upload"},
                                                       {TaskKind::Backup, "backup"},
                                                       {TaskKind::Thumbnails, "thumbnails"},
                                                       {TaskKind::DropImport, "drop_import"},
                                                       {TaskKind::Spectrogram, "spectrogram"},
                                                       {TaskKind::CacheMove, "cache_move"},
                                                       {TaskKind::Enrichment, "enrichment"},
                                                       {TaskKind::ReleaseRadar, "release_radar"},
                                                       {TaskKind::TagWorkshop, "tag_workshop"},
                                                       {TaskKind::PodcastRefresh, "podcast_refresh"},
                                                       {TaskKind::PodcastDownload, "podcast_download"},
                                                   });
}

// The kind's name as the interface sees it ("library_scan").
std::string_view task_kind_name(TaskKind kind);

struct TaskEntry {
    std::uint64_t id = 0;
    TaskKind kind = TaskKind::LibraryScan;
    std::optional<std::string> detail;  // null until the task sets one
    std::uint64_t current = 0;
    // 0 is an open total: a thumbnail run reports current as 1, 2, 3 and so on against 0, so a
    // reader must not take it for a finished task or divide by it.
    std::uint64_t total = 0;
    bool cancellable = true;  // every listed task can be asked to cancel
    bool cancelling = false;

    // Compares every member, so two entries that differ only in current are unequal.
    bool operator==(const TaskEntry&) const = default;
};

// Ties each field name to a member pointer. A member added to the struct stays out of this
// description until it is listed here.
constexpr auto describe(wire::Tag<TaskEntry>) {
    return wire::record<TaskEntry>("TaskEntry", wire::field("id", &TaskEntry::id), wire::field("kind", &TaskEntry::kind),
                                   wire::field("detail", &TaskEntry::detail),
                                   wire::field("current", &TaskEntry::current),
                                   wire::field("total", &TaskEntry::total),
                                   wire::field("cancellable", &TaskEntry::cancellable),
                                   wire::field("cancelling", &TaskEntry::cancelling));
}

}  // namespace larkspin
