#pragma once
// One album of the background pass: the release id its first local file is
// tagged with, the release resolution, the decision it leads to (stored through
// the engine's retried write) and, for an applied decision that leaves the album
// without a cover, the archive's front image. Blocking.
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/enrichment/engine_context.hpp"
#include "core/enrichment/album_store.hpp"
#include "core/enrichment/decision_status.hpp"
#include "core/enrichment/release_summary.hpp"

namespace larkspin::enrichment::engine {

struct AlbumLookup {
    DecisionStatus status = DecisionStatus::NoMatch;  // never Rejected
    bool cover_stored = false;
    bool library_changed = false;  // a cover, an album year or date, a track year or genre
};

// The MusicBrainz release id of the album's first local file, lower-cased; none
// for a file on a network share, one with nested ID3v2 chapters, one that cannot
// be read, or a value that is not a 36-character identifier.
std::optional<std::string> tagged_release_id(const PendingAlbum& album);

// MusicBrainz refusing the query counts as no match; any other request failure
// is answered as "musicbrainz: …" with nothing stored. A store error too.
tl::expected<AlbumLookup, AppError> lookup_album(const PendingAlbum& album, const FillPolicy& fill,
                                                 const EngineContext& context, const EngineClients& clients,
                                                 const std::filesystem::path& artwork_folder);

}  // namespace larkspin::enrichment::engine
