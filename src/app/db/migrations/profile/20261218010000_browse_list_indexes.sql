-- Indexes that let the album and artist lists and the track rows' artist
-- credits be read from an index alone.
--
-- The album and artist aggregations filter on the library and on
-- availability (and the album lists read the first time a track was added):
-- without those columns in the index every available track row was visited.
-- The old index lacked them, so it is rebuilt with them.
DROP INDEX idx_track_album_available;
CREATE INDEX idx_track_album_available
    ON track (album_id, library_id, is_available, duration_ms, bit_depth, sample_rate, added_at)
    WHERE is_available = 1;

-- Every track row carries its credited artists in credit order: with this
-- index the credits are found already ordered, without a sort per track.
CREATE INDEX idx_track_artist_track_position ON track_artist (track_id, position, artist_id);
