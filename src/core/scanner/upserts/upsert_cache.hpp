#pragma once
// The memo of the upserts: names already resolved to artist, genre and album
// rows, kept by the caller across the files of a scan so that a credit or an
// album seen on every track of an album costs one look-up. Entries are only ever added and are never
// checked against the database again, so a memo must not outlive a rolled-back
// transaction (it would hand out ids of rows that are gone). Owned by one scan
// worker; not safe for concurrent use.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace larkspin::scanner::upserts {

// An artist by its canonical name and MusicBrainz id, and the same looked up
// through views of the caller's texts: a scan looks up every credit of every
// file, so a look-up copies nothing and reads one bucket.
using ArtistMemoKey = std::pair<std::string, std::optional<std::string>>;
using ArtistMemoView = std::pair<std::string_view, std::optional<std::string_view>>;

inline ArtistMemoView artist_memo_view(const ArtistMemoKey& key) {
    return {key.first, key.second ? std::optional<std::string_view>(*key.second) : std::nullopt};
}
inline ArtistMemoView artist_memo_view(const ArtistMemoView& key) { return key; }

struct ArtistMemoHash {
    using is_transparent = void;
    template <class Key>
    std::size_t operator()(const Key& key) const noexcept {
        const ArtistMemoView view = artist_memo_view(key);
        const std::size_t name = std::hash<std::string_view>{}(view.first);
        if (!view.second) return name;
        return name ^ (std::hash<std::string_view>{}(*view.second) * 31 + 1);
    }
};

struct ArtistMemoEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        return artist_memo_view(a) == artist_memo_view(b);
    }
};

// An album by its canonical title and the artist it is filed under.
using AlbumMemoKey = std::pair<std::string, std::optional<std::int64_t>>;

// An album row and what it is known to hold since the memo met it: both only
// ever become true, as the upsert only ever adds them to a row.
struct AlbumMemo {
    std::int64_t id = 0;
    bool has_album_artist = false;  // its album-artist text is set
    bool compilation = false;       // it is flagged a compilation
};

struct UpsertCache {
    // (canonical name, MusicBrainz id exactly as the caller passed it) → artist id.
    std::unordered_map<ArtistMemoKey, std::int64_t, ArtistMemoHash, ArtistMemoEqual> artists;
    // canonical name → genre id.
    std::unordered_map<std::string, std::int64_t> genres;
    // Albums found by their own key or made by the upsert (never those joined by
    // folder, which depends on the file), within one transaction: the albums are
    // forgotten at the first use after any commit on a profile connection, since
    // another writer may have moved or deleted them.
    std::map<AlbumMemoKey, AlbumMemo> albums;
    std::uint64_t albums_commit = 0;  // the commit count the albums were met under
};

}  // namespace larkspin::scanner::upserts
