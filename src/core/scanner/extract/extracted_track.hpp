#pragma once
// The record of one read audio file: everything the library stores about it
// (identity, titles and credits, numbers, audio properties, loudness, cover and
// free-form tags). The scan turns it into rows; reading never touches the
// database.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/scanner/upserts/artwork.hpp"
#include "core/scanner/upserts/credited_artist.hpp"

namespace larkspin::scanner::extract {

// A cover stored in the artwork folder, named by its hash, a full stop and the
// format; its source is embedded (from the tags) or folder (an image file beside
// the audio file). The same record the artwork rows are written from.
using ExtractedArtwork = ArtworkInput;

// Texts the scan's writer derives from a record's titles, made by the thread that
// read the file so that the writer need not.
struct DerivedTitles {
    std::optional<std::string> title_pinyin;  // canonical::pinyin_blob(title)
    std::string album_key;                    // canonical::canonicalize of the trimmed album title
    std::string album_pinyin;                 // canonical::pinyin_blob(album); empty when it has none
    std::string album_artist_key;             // canonical::canonicalize of the trimmed album artist
};

struct ExtractedTrack {
    // Identity.
    std::string file_path;
    std::string file_hash;
    std::uint64_t file_size = 0;
    std::int64_t file_modified = 0;  // Unix ms; 0 before 1970

    // Titles and credits.
    std::string title;
    bool title_from_filename = false;
    std::optional<std::string> artist;  // names joined with "; "
    std::vector<std::string> artist_mbids;
    // `artist` with `artist_mbids` split into its artists by the thread that read
    // the file, so that the scan's writer need not; absent when not made, and
    // then the writer splits the credit itself.
    std::optional<std::vector<upserts::CreditedArtist>> credit_split;
    std::optional<std::string> album;
    // Absent when not made, and then the writer derives the texts itself.
    std::optional<DerivedTitles> derived;
    std::optional<std::string> album_artist;
    std::optional<std::string> album_artist_mbid;
    std::vector<std::string> genres;
    bool compilation = false;
    std::optional<std::uint8_t> rating;  // 1 to 255

    // Numbers from the tag.
    std::optional<std::uint16_t> year;
    std::optional<std::uint32_t> track_number;
    std::optional<std::uint32_t> track_total;
    std::optional<std::uint32_t> disc_number;
    std::optional<std::uint32_t> disc_total;

    // Audio properties.
    std::uint64_t duration_ms = 0;
    std::optional<std::uint32_t> bitrate;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint32_t> channels;
    std::optional<std::uint8_t> bit_depth;
    std::optional<std::string> codec;
    std::optional<std::string> musical_key;

    // Loudness.
    std::optional<double> rg_track_gain_db;
    std::optional<double> rg_track_peak;
    std::optional<double> rg_album_gain_db;
    std::optional<double> rg_album_peak;

    // Artwork and extras. Absent extra_tags means "not read": the writer keeps
    // the stored ones; present and empty means the file has none.
    std::optional<ExtractedArtwork> artwork;
    std::optional<std::vector<std::pair<std::string, std::string>>> extra_tags;
    bool tags_unreadable = false;
};

// The scan's shared time counters, in microseconds; extractions add to them
// from several workers at once.
struct ScanStats {
    std::atomic<std::uint64_t> hash_us{0};
    std::atomic<std::uint64_t> tag_us{0};
    std::atomic<std::uint64_t> extra_tag_us{0};
};

}  // namespace larkspin::scanner::extract
