-- Indexes that let two browse lists be read from an index alone.
--
-- The credits of one artist with their tracks: the artist search finds an
-- artist's tracks without visiting the credit rows.
CREATE INDEX idx_track_artist_artist_track ON track_artist (artist_id, track_id);

-- The folder list counts the available tracks of each folder without visiting
-- the track rows.
CREATE INDEX idx_track_folder_available ON track (folder_id, is_available);
