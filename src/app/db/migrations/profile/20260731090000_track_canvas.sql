-- A short looping muted video the user set on a track.
CREATE TABLE track_canvas (
    track_id INTEGER PRIMARY KEY REFERENCES track (id) ON DELETE CASCADE,
    hash TEXT NOT NULL,
    format TEXT NOT NULL DEFAULT 'mp4',
    created_at INTEGER NOT NULL
);
