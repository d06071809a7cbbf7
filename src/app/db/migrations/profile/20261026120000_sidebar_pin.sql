-- Albums, artists and playlists pinned to the sidebar: one table for the three
-- kinds gives one list in pinning order, and each pin goes with its target
-- through the cascade. AUTOINCREMENT: a pin id is never given out twice.
CREATE TABLE sidebar_pin (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    album_id INTEGER REFERENCES album (id) ON DELETE CASCADE,
    artist_id INTEGER REFERENCES artist (id) ON DELETE CASCADE,
    playlist_id INTEGER REFERENCES playlist (id) ON DELETE CASCADE,
    pinned_at INTEGER NOT NULL,
    CHECK ((album_id IS NOT NULL) + (artist_id IS NOT NULL) + (playlist_id IS NOT NULL) = 1)
);

-- One pin per target; partial so that the NULLs of the other kinds take no part.
CREATE UNIQUE INDEX idx_sidebar_pin_album ON sidebar_pin (album_id) WHERE album_id IS NOT NULL;
CREATE UNIQUE INDEX idx_sidebar_pin_artist ON sidebar_pin (artist_id) WHERE artist_id IS NOT NULL;
CREATE UNIQUE INDEX idx_sidebar_pin_playlist ON sidebar_pin (playlist_id) WHERE playlist_id IS NOT NULL;
