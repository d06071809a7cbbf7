-- Star rating per track, 0 to 5; NULL = not rated.
ALTER TABLE track ADD COLUMN rating INTEGER;

CREATE INDEX idx_track_rating ON track (rating);
