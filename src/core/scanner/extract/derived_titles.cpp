/*
 * Fills the record's credit_split and derived texts from its present titles and credit, so it must
 * run after the last change to them; a later edit would leave them stale.
 */
#include "core/scanner/extract/derived_titles.hpp"

#include "core/canonical/names.hpp"
#include "core/canonical/pinyin.hpp"

namespace larkspin::scanner::extract {

void derive_for_writer(ExtractedTrack& record) {
    if (record.artist) record.credit_split = upserts::credited_artists(record.artist, record.artist_mbids);
    DerivedTitles derived;
    derived.title_pinyin = canonical::pinyin_blob(record.title);
    // Without an album the album artist key stays empty, even when the record has an album artist.
    if (record.album) {
        derived.album_key = canonical::canonicalize(canonical::trim(*record.album));
        derived.album_pinyin = canonical::pinyin_blob(*record.album).value_or("");
        if (record.album_artist)
            derived.album_artist_key = canonical::canonicalize(canonical::trim(*record.album_artist));
    }
    record.derived = std::move(derived);
}

}  // namespace larkspin::scanner::extract
