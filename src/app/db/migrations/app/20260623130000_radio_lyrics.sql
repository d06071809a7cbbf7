-- Lyrics of songs heard on internet radio, keyed by a digest of the lower-cased
-- artist and title so casing and separator noise collapse onto one row.

CREATE TABLE radio_lyrics (
    artist_title_key TEXT NOT NULL PRIMARY KEY,
    artist TEXT NOT NULL,
    title TEXT NOT NULL,
    content TEXT NOT NULL,
    format TEXT NOT NULL CHECK (format IN ('plain', 'lrc', 'enhanced_lrc', 'ttml')),
    source TEXT NOT NULL CHECK (source IN ('api', 'manual')),
    provider TEXT,
    fetched_at INTEGER NOT NULL
);
