-- Covering and partial indexes for the browse queries, which only ever list
-- available tracks.
CREATE INDEX idx_track_album_available ON track (album_id, duration_ms, bit_depth, sample_rate)
    WHERE is_available = 1;
CREATE INDEX idx_track_primary_artist_available ON track (primary_artist) WHERE is_available = 1;
CREATE INDEX idx_track_genre_track ON track_genre (track_id, genre_id);
