-- Whole-file digests of local tracks (track.file_hash covers only head and
-- tail and cannot be compared with the server's). An entry holds only while
-- file_size and file_modified still equal the track row's.
CREATE TABLE local_full_hash (
    track_id INTEGER PRIMARY KEY REFERENCES track (id) ON DELETE CASCADE,
    full_hash TEXT NOT NULL CHECK (length(full_hash) = 64),
    file_size INTEGER NOT NULL,
    file_modified INTEGER NOT NULL,
    computed_at INTEGER NOT NULL
);

CREATE INDEX idx_local_full_hash_digest ON local_full_hash (full_hash);
