-- An index led by every column that a foreign key points from. Deleting or
-- updating a parent row makes SQLite find its children through the child
-- column; without an index led by it, every deleted row reads the whole child
-- table. Removing a folder of 100,000 tracks, 50,000 of them in one playlist,
-- read the playlist's entries once per deleted track.
CREATE INDEX idx_playlist_track_track ON playlist_track (track_id, playlist_id);
CREATE INDEX idx_scrobble_queue_track ON scrobble_queue (track_id);
CREATE INDEX idx_tag_workshop_file_track ON tag_workshop_file (track_id) WHERE track_id IS NOT NULL;
CREATE INDEX idx_artist_similar_custom_similar ON artist_similar_custom (similar_artist_id);
CREATE INDEX idx_musicbrainz_filled_genre_genre ON musicbrainz_filled_genre (genre_id);
-- Pruning an unused picture sets these to NULL; most rows hold none.
CREATE INDEX idx_album_artwork ON album (artwork_id) WHERE artwork_id IS NOT NULL;
CREATE INDEX idx_artist_artwork ON artist (artwork_id) WHERE artwork_id IS NOT NULL;
CREATE INDEX idx_artist_background_artwork ON artist (background_artwork_id) WHERE background_artwork_id IS NOT NULL;
CREATE INDEX idx_genre_artwork ON genre (artwork_id) WHERE artwork_id IS NOT NULL;
