-- Entries of an imported playlist that the library does not hold yet. They
-- share the numbering of playlist_track.position (a placeholder sits before
-- the entry at its position; placeholders at one position are ordered by
-- ordinal, then id) but live apart, so every reader of playlist_track sees
-- real tracks only. AUTOINCREMENT: an id is never given out twice.
CREATE TABLE playlist_placeholder (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    playlist_id INTEGER NOT NULL REFERENCES playlist (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    ordinal INTEGER NOT NULL DEFAULT 0,
    title TEXT NOT NULL,
    artist TEXT,
    album TEXT,
    duration_ms INTEGER,
    isrc TEXT,
    locator TEXT,
    source TEXT NOT NULL CHECK (source IN ('m3u', 'csv', 'json', 'deezer')),
    added_at INTEGER NOT NULL
);

CREATE INDEX idx_playlist_placeholder_order ON playlist_placeholder (playlist_id, position, ordinal);
