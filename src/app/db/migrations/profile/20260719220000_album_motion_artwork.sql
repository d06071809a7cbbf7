-- A motion cover the user supplied for an album; it always wins over one found
-- by a plug-in.
CREATE TABLE album_motion_artwork (
    album_id INTEGER PRIMARY KEY REFERENCES album (id) ON DELETE CASCADE,
    hash TEXT NOT NULL,
    format TEXT NOT NULL DEFAULT 'mp4',
    created_at INTEGER NOT NULL
);
