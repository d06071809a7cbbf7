/*
 * Builds a reproducible music library in a test database and keeps in memory what was written, so
 * that expected search results can be worked out from the object alone. The constructor inserts
 * libraries and folders first, then artists, albums and tracks, because later rows refer to the
 * ids of earlier ones. A small number generator with a fixed seed makes the choices, so equal
 * track counts give equal content. The describe functions map the types to JSON, which lets
 * to_json and from_json carry the object alongside a copy of the database.
 */
#pragma once
// A generated library of a few thousand tracks: accented, article-led and Chinese
// titles and names, missing years, ratings and numbers, some unavailable files.
// Each text is kept with its folded form (lower case, diacritics removed) so tests
// can work out what a search must find without asking the database.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json_value.hpp"

#include "core/canonical/pinyin.hpp"
#include "profile_fixture.hpp"

namespace larkspin::test {

struct Word {
    std::string shown;
    std::string folded;
};

struct GeneratedTrack {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string title, title_folded;
    std::string album, album_folded;    // empty without an album
    std::string artist, artist_folded;  // empty without an artist
    std::string pinyin;                 // track, album and artist pinyin joined by blanks
    bool available = true;
};

// The describe overloads name the JSON keys that to_json writes and from_json expects, so renaming
// a key makes text saved earlier unreadable under the new name.
constexpr auto describe(wire::Tag<Word>) {
    return wire::record<Word>("Word", wire::field("shown", &Word::shown), wire::field("folded", &Word::folded));
}

constexpr auto describe(wire::Tag<GeneratedTrack>) {
    using T = GeneratedTrack;
    return wire::record<T>("GeneratedTrack", wire::field("id", &T::id), wire::field("library_id", &T::library_id),
                           wire::field("title", &T::title), wire::field("title_folded", &T::title_folded),
                           wire::field("album", &T::album), wire::field("album_folded", &T::album_folded),
                           wire::field("artist", &T::artist), wire::field("artist_folded", &T::artist_folded),
                           wire::field("pinyin", &T::pinyin), wire::field("available", &T::available));
}

class GeneratedLibrary {
public:
    // Besides accents and Chinese, the list holds a percent sign and an underscore, which are
    // wildcards in SQL LIKE, and a backslash, often used as its escape character. "apple" and
    // "Apple" differ only in case and share one folded form.
    static inline const std::vector<Word> kTitleWords = {
        {"Été", "ete"},         {"Niño", "nino"},       {"Ångström", "angstrom"}, {"Café", "cafe"},
        {"Love", "love"},       {"Zebra", "zebra"},     {"apple", "apple"},       {"Apple", "apple"},
        {"晴天", "晴天"},       {"七里香", "七里香"},   {"100%", "100%"},         {"under_score", "under_score"},
        {"back\\slash", "back\\slash"}, {"Déjà Vu", "deja vu"}, {"Moonlight", "moonlight"}, {"Night", "night"},
        {"Dream", "dream"},     {"The End", "the end"}, {"An Island", "an island"}, {"1000", "1000"},
    };
    static inline const std::vector<Word> kArtists = {
        {"The Beatles", "the beatles"}, {"Beatles Revival", "beatles revival"}, {"Beyoncé", "beyonce"},
        {"Björk", "bjork"},             {"Édith Piaf", "edith piaf"},           {"周杰伦", "周杰伦"},
        {"王菲", "王菲"},               {"a-ha", "a-ha"},                       {"ABBA", "abba"},
        {"The The", "the the"},         {"Zoë Keating", "zoe keating"},         {"Ólafur Arnalds", "olafur arnalds"},
        {"Los Lobos", "los lobos"},     {"Sigur Rós", "sigur ros"},             {"The Who", "the who"},
        {"Who Else", "who else"},
    };
    static inline const std::vector<Word> kAlbumWords = {
        {"Abbey Road", "abbey road"}, {"The Wall", "the wall"}, {"Été Indien", "ete indien"},
        {"范特西", "范特西"},         {"Homogenic", "homogenic"}, {"A Night Out", "a night out"},
    };

    GeneratedLibrary() = default;
    GeneratedLibrary(ProfileDb& db, int track_count) {
        // The batch has to be a named object: it lives until the constructor ends and so spans
        // every insert below, while an unnamed temporary would be gone after this line.
        const ProfileDb::Batch batch(db);
        library_ids = {db.library("Main", 2), db.library("Second", 1)};
        // The positions matter further down: folders 0 and 1 belong to the first library, folder 2
        // to the second.
        folder_ids = {db.folder(library_ids[0], "/music/a"), db.folder(library_ids[0], "/music/b"),
                      db.folder(library_ids[1], "/music/c")};
        for (const auto& a : kArtists) {
            const auto id = db.artist(a.shown);
            db.exec("UPDATE artist SET pinyin = ? WHERE id = ?", canonical::pinyin_blob(a.shown).value_or(""), id);
            artists.push_back({id, a});
        }
        // Each artist gets two albums, and the index in the title keeps titles distinct although
        // the album words repeat. With 16 artists and 6 words, i = 17 gives "A Night Out 17" by
        // "Beatles Revival".
        for (std::size_t i = 0; i < artists.size() * 2; ++i) {
            const auto& artist = artists[i % artists.size()];
            const Word& w = kAlbumWords[i % kAlbumWords.size()];
            const Word title{w.shown + " " + std::to_string(i), w.folded + " " + std::to_string(i)};
            const auto id = db.album(title.shown, artist.first);
            db.exec("UPDATE album SET pinyin = ? WHERE id = ?", canonical::pinyin_blob(title.shown).value_or(""), id);
            albums.push_back({id, {title, artist.first}});
        }
        std::uint32_t seed = 12345;
        // A linear congruential generator whose unsigned arithmetic wraps at 32 bits. The low 8
        // bits are dropped because they repeat after short periods. Every call advances the seed,
        // so adding, removing or moving a call changes all the tracks that follow; bound must not
        // be zero.
        auto next = [&seed](std::uint32_t bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        for (int i = 0; i < track_count; ++i) {
            const Word& w1 = kTitleWords[next(kTitleWords.size())];
            const Word& w2 = kTitleWords[next(kTitleWords.size())];
            GeneratedTrack g;
            g.title = w1.shown + " " + w2.shown + " " + std::to_string(i);
            g.title_folded = w1.folded + " " + w2.folded + " " + std::to_string(i);
            TrackSpec spec;
            // About one track in four goes to the second library. The folder is chosen to match
            // the library, and only tracks of the first library draw a number for it.
            spec.library_id = library_ids[next(4) == 0 ? 1 : 0];
            spec.folder_id = spec.library_id == library_ids[1] ? folder_ids[2] : folder_ids[next(2)];
            spec.title = g.title;
            std::string album_pinyin, artist_pinyin;
            if (next(10) != 0) {
                const auto& album = albums[next(albums.size())];
                spec.album_id = album.first;
                g.album = album.second.first.shown;
                g.album_folded = album.second.first.folded;
                album_pinyin = canonical::pinyin_blob(g.album).value_or("");
            }
            // The track's artist is drawn independently of the album, so it is often not the
            // album's own artist.
            if (next(12) != 0) {
                const auto& artist = artists[next(artists.size())];
                spec.primary_artist = artist.first;
                g.artist = artist.second.shown;
                g.artist_folded = artist.second.folded;
                artist_pinyin = canonical::pinyin_blob(g.artist).value_or("");
            }
            // Each optional field stays unset for a share of the tracks: the disc number for about
            // one in five, the rating for one in three. These values go only to the database;
            // GeneratedTrack does not keep them.
            if (next(5) != 0) spec.disc_number = 1 + next(2);
            if (next(6) != 0) spec.track_number = 1 + next(15);
            if (next(4) != 0) spec.year = 1960 + next(60);
            if (next(3) != 0) spec.rating = next(6);
            spec.duration_ms = 60'000 + next(400'000);
            spec.added_at = 1'000'000 + next(1'000'000);
            spec.available = next(10) != 0;
            g.available = spec.available;
            g.library_id = spec.library_id;
            g.id = db.track(spec);
            const std::string track_pinyin = canonical::pinyin_blob(g.title).value_or("");
            db.exec("UPDATE track SET pinyin = ? WHERE id = ?", track_pinyin, g.id);
            // Both blanks are added even when a part is empty, so a track without album and artist
            // ends in two blanks.
            g.pinyin = track_pinyin + " " + album_pinyin + " " + artist_pinyin;
            tracks.push_back(std::move(g));
        }
    }

    // What a copy of the generated database needs beside it to stand for the library.
    std::string to_json() const;
    static GeneratedLibrary from_json(std::string_view text);

    std::vector<std::int64_t> library_ids;
    std::vector<std::int64_t> folder_ids;
    std::vector<std::pair<std::int64_t, Word>> artists;
    std::vector<std::pair<std::int64_t, std::pair<Word, std::int64_t>>> albums;  // id, (title, artist id)
    std::vector<GeneratedTrack> tracks;
};

constexpr auto describe(wire::Tag<GeneratedLibrary>) {
    using L = GeneratedLibrary;
    return wire::record<L>("GeneratedLibrary", wire::field("library_ids", &L::library_ids),
                           wire::field("folder_ids", &L::folder_ids), wire::field("artists", &L::artists),
                           wire::field("albums", &L::albums), wire::field("tracks", &L::tracks));
}

// Defined below the describe overloads because their return types are deduced and must be known
// before they are used.
inline std::string GeneratedLibrary::to_json() const { return wire::to_json(*this); }

// A library written by to_json; a text that does not read back fails the test.
inline GeneratedLibrary GeneratedLibrary::from_json(std::string_view text) {
    auto lib = wire::from_json<GeneratedLibrary>(text);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. Execution therefore goes on after a failure, and the caller gets
    // an empty library.
    EXPECT_TRUE(lib) << lib.error();
    return lib ? std::move(*lib) : GeneratedLibrary();
}

}  // namespace larkspin::test
