-- The server's artists, mirrored for their pictures and names.
CREATE TABLE remote_artist (
    remote_id TEXT PRIMARY KEY,
    library_id TEXT,
    name TEXT NOT NULL,
    artwork_hash TEXT,
    sort_name TEXT,
    sort_key TEXT,
    mirrored_at INTEGER
);

CREATE INDEX idx_remote_artist_sort ON remote_artist (sort_key);

CREATE INDEX idx_remote_track_artist ON remote_track (artist_id);
