/*
 * Fills in the manifest of a new archive from the compiled-in version and the given time, and
 * renders it as JSON.
 */
#include "app/profiles/archive/manifest.hpp"

#include "core/text/date_time.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/pretty_json.hpp"

#ifndef LARKSPIN_VERSION
// Fallback for a build that defines no version itself.
#define LARKSPIN_VERSION "2.4.0"
#endif

namespace larkspin::profiles::archive {

std::string_view app_version_text() { return LARKSPIN_VERSION; }

ArchiveManifest manifest_for(std::string profile_name, std::int64_t profile_id, std::int64_t now_ms) {
    // Positional: the values must keep the struct's field order.
    return ArchiveManifest{kArchiveVersion, std::string(app_version_text()), std::move(profile_name), profile_id,
                           text::utc_rfc3339(now_ms)};
}

std::string manifest_text(const ArchiveManifest& manifest) { return wire::pretty_json(wire::to_json(manifest)); }

}  // namespace larkspin::profiles::archive
