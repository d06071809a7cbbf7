-- The folder cover a share listed when its album last took stock. Hashing
-- covers on a share would mean downloading each on every scan, so a rescan
-- compares name, size and time and fetches only when they moved.
CREATE TABLE network_cover_seen (
    album_id INTEGER PRIMARY KEY REFERENCES album (id) ON DELETE CASCADE,
    file_name TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    file_modified INTEGER NOT NULL
);
