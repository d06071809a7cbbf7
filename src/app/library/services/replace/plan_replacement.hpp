#pragma once
// Whether a track's file may be replaced by a proposed file, and where the new
// file would live: the one definition that the check command and the
// replacement itself both follow. Reads one track row, probes the proposed
// file and may look up the track table by path; changes nothing. Blocking.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/services/replace/replace_probe.hpp"
#include "app/library/services/replace/replace_records.hpp"
#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::audio {
class AudioEngine;
}

namespace larkspin::library::replace {

// The columns of the track row the check reads; a NULL folder fails the read.
struct TrackFileRow {
    std::string file_path;
    std::int64_t folder_id = 0;
    std::optional<std::string> codec;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> bit_depth;
};

constexpr auto describe(wire::Tag<TrackFileRow>) {
    using T = TrackFileRow;
    return wire::record<T>("TrackFileRow", wire::field("file_path", &T::file_path),
                           wire::field("folder_id", &T::folder_id), wire::field("codec", &T::codec),
                           wire::field("duration_ms", &T::duration_ms), wire::field("sample_rate", &T::sample_rate),
                           wire::field("bit_depth", &T::bit_depth));
}

// What the check found, handed on to the replacement.
struct ReplaceVerdict {
    std::int64_t track_id = 0;
    TrackFileRow row;
    std::string source_path;  // exactly as the caller passed it
    std::string destination;
    ReplaceProbe probe;
    std::optional<std::int64_t> absorbed_track;  // the row that already points at the proposed file
    std::optional<ReplaceRefusal> refusal;
};

// The facts each refusal is decided on.
struct RefusalFacts {
    bool playing = false;
    bool source_is_current = false;
    bool is_audio = false;
    std::optional<std::int64_t> replacement_ms;  // none when the stream could not be probed
    std::int64_t current_ms = 0;
    bool target_taken = false;
    std::string destination;
};

// One hundredth of the current duration, never below two seconds.
std::int64_t duration_tolerance_ms(std::int64_t current_ms);

// The first refusal that applies, in the order playing, same file, not audio,
// duration, destination taken; none when the replacement may go ahead.
std::optional<ReplaceRefusal> first_refusal(const RefusalFacts& facts);

tl::expected<std::optional<TrackFileRow>, DatabaseError> load_track_file_row(db::Pool& pool, std::int64_t track_id);

// The first other track whose file_path is `path`.
tl::expected<std::optional<std::int64_t>, DatabaseError> other_track_at(db::Pool& pool, const std::string& path,
                                                                       std::int64_t track_id);

// Fails with "track {} not found", a network track's refusal, a database error
// or "probe task failed: {}"; a refusal is part of the verdict, not an error.
// `engine` (may be null) is asked which track plays once, after the probe.
tl::expected<ReplaceVerdict, AppError> plan_replacement(db::Pool& pool, const audio::AudioEngine* engine,
                                                        std::int64_t track_id, const std::string& source_path);

ReplacementCheck replace_check_of(const ReplaceVerdict& verdict);

}  // namespace larkspin::library::replace
