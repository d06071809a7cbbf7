#pragma once
// The answers of the folder view. Field order is the JSON key order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/library/cover_thumbnails.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::folders {

// A library folder with the number of available tracks the scanner put in it.
struct FolderSummary {
    std::int64_t id = 0;
    std::string path;
    std::optional<std::int64_t> last_scanned_at;
    std::int64_t is_watched = 0;  // the stored 0 or 1, sent as a number
    std::int64_t track_count = 0;
    bool operator==(const FolderSummary&) const = default;
};

constexpr auto describe(wire::Tag<FolderSummary>) {
    using T = FolderSummary;
    return wire::record<T>("FolderSummary", wire::field("id", &T::id), wire::field("path", &T::path),
                           wire::field("last_scanned_at", &T::last_scanned_at),
                           wire::field("is_watched", &T::is_watched), wire::field("track_count", &T::track_count));
}
// "is_watched" NULL reads 0, as an unwatched folder.
constexpr bool null_reads_zero(wire::Tag<FolderSummary>) { return true; }

// One subfolder of a browsed folder: every available track at any depth below
// it counts; the cover is that of its first track in path order.
struct FolderEntry : CoverThumbnails {
    std::string path;
    std::string name;
    std::int64_t track_count = 0;
    std::int64_t total_size = 0;
    bool operator==(const FolderEntry&) const = default;
};

constexpr auto describe(wire::Tag<FolderEntry>) {
    using T = FolderEntry;
    return wire::record<T>("FolderEntry", wire::field("path", &T::path), wire::field("name", &T::name),
                           wire::field("track_count", &T::track_count), wire::field("total_size", &T::total_size),
                           wire::embed<CoverThumbnails>());
}

struct FolderPage {
    std::string artwork_base;
    std::string path;  // as requested
    std::optional<std::string> parent;
    std::optional<std::int64_t> root_id;
    std::optional<std::string> root_path;
    std::vector<FolderEntry> folders;
};

constexpr auto describe(wire::Tag<FolderPage>) {
    using T = FolderPage;
    return wire::record<T>("FolderPage", wire::field("artwork_base", &T::artwork_base),
                           wire::field("path", &T::path), wire::field("parent", &T::parent),
                           wire::field("root_id", &T::root_id), wire::field("root_path", &T::root_path),
                           wire::field("folders", &T::folders));
}

// One row of the children statement, before the thumbnail checks.
struct FolderEntryRow {
    std::string name;
    std::int64_t track_count = 0;
    std::int64_t total_size = 0;
    std::string first_rest;  // the group's smallest path below the browsed folder; read, not passed on
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    bool operator==(const FolderEntryRow&) const = default;
};

constexpr auto describe(wire::Tag<FolderEntryRow>) {
    using T = FolderEntryRow;
    return wire::record<T>("FolderEntryRow", wire::field("name", &T::name),
                           wire::field("track_count", &T::track_count), wire::field("total_size", &T::total_size),
                           wire::field("first_rest", &T::first_rest), wire::field("artwork_hash", &T::artwork_hash),
                           wire::field("artwork_format", &T::artwork_format));
}
constexpr bool null_reads_zero(wire::Tag<FolderEntryRow>) { return true; }

}  // namespace larkspin::library::folders
