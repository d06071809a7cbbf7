-- The credits of one artist with their tracks, read from the index alone: the
-- artist search finds an artist's tracks without visiting the credit rows.
CREATE INDEX idx_track_artist_artist_track ON track_artist (artist_id, track_id);
