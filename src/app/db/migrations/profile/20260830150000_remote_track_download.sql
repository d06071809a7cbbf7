-- Offline copies of server tracks. No foreign key to remote_track: clearing
-- the mirror must not take the audio with it.
CREATE TABLE remote_track_download (
    remote_track_id TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    full_hash TEXT NOT NULL CHECK (length(full_hash) = 64),
    size INTEGER NOT NULL CHECK (size > 0),
    downloaded_at INTEGER NOT NULL
);

CREATE INDEX idx_remote_track_download_hash ON remote_track_download (full_hash);
