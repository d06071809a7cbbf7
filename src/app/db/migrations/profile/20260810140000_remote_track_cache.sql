-- Cached description of every server track the profile has seen. No foreign
-- keys: user-data rows name tracks that may not be described yet.
CREATE TABLE remote_track (
    remote_id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    artist TEXT,
    album TEXT,
    album_id TEXT,
    duration_ms INTEGER NOT NULL DEFAULT 0 CHECK (duration_ms >= 0),
    track_no INTEGER,
    disc_no INTEGER,
    year INTEGER,
    genre TEXT,
    suffix TEXT,
    bitrate INTEGER,
    size INTEGER,
    artwork_hash TEXT,
    library_id TEXT,
    cached_at INTEGER NOT NULL
);

CREATE INDEX idx_remote_track_album ON remote_track (album_id);
