-- Mirror of the server's catalogue. Every remote_track row so far came from
-- user data, so all of them start outside the catalogue.
ALTER TABLE remote_track ADD COLUMN in_catalogue INTEGER NOT NULL DEFAULT 0;

-- mirrored_at stays NULL until the walk has fetched the album's tracks, so an
-- interrupted walk resumes where it stopped.
CREATE TABLE remote_album (
    remote_id TEXT PRIMARY KEY,
    library_id TEXT,
    title TEXT NOT NULL,
    artist TEXT,
    artist_id TEXT,
    artwork_hash TEXT,
    year INTEGER,
    is_compilation INTEGER NOT NULL DEFAULT 0 CHECK (is_compilation IN (0, 1)),
    sort_name TEXT,
    song_count INTEGER NOT NULL DEFAULT 0 CHECK (song_count >= 0),
    duration_ms INTEGER NOT NULL DEFAULT 0 CHECK (duration_ms >= 0),
    created_at INTEGER,
    mirrored_at INTEGER
);

CREATE INDEX idx_remote_album_artist ON remote_album (artist_id);

CREATE INDEX idx_remote_album_mirrored ON remote_album (mirrored_at);

CREATE TABLE remote_library (
    remote_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    mirrored_at INTEGER
);
