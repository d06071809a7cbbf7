#pragma once
// The memo of the list upserts: names already resolved to artist and genre rows,
// kept by the caller across the files of a scan so that a credit seen on every
// track of an album costs one look-up. Entries are only ever added and are never
// checked against the database again, so a memo must not outlive a rolled-back
// transaction (it would hand out ids of rows that are gone). Owned by one scan
// worker; not safe for concurrent use.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace larkspin::scanner::upserts {

struct UpsertCache {
    // (canonical name, MusicBrainz id exactly as the caller passed it) → artist id.
    std::map<std::pair<std::string, std::optional<std::string>>, std::int64_t> artists;
    // canonical name → genre id.
    std::unordered_map<std::string, std::int64_t> genres;
};

}  // namespace larkspin::scanner::upserts
