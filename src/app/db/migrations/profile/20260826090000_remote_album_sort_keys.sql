-- Normalised sort keys, so mirrored albums sort as one list with local ones.
ALTER TABLE remote_album ADD COLUMN sort_title TEXT;

ALTER TABLE remote_album ADD COLUMN sort_artist TEXT;

CREATE INDEX idx_remote_album_sort ON remote_album (sort_artist, sort_title);
