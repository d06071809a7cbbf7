-- Normalised sort keys for mirrored tracks.
ALTER TABLE remote_track ADD COLUMN sort_artist TEXT;

ALTER TABLE remote_track ADD COLUMN sort_album TEXT;

CREATE INDEX idx_remote_track_sort ON remote_track (sort_artist, sort_album, title);

-- The keys come from the program's name normaliser, which SQL cannot run:
-- marking every album unfetched makes the next walk fetch each album's tracks
-- again and fill the keys on the way.
UPDATE remote_album SET mirrored_at = NULL;
