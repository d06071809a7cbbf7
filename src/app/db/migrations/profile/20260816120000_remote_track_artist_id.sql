-- The server's artist id, for navigating from a track to its artist.
ALTER TABLE remote_track ADD COLUMN artist_id TEXT;
