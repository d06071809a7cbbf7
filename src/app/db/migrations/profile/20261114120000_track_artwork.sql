-- A track's own picture, shown when its album has none.
ALTER TABLE track ADD COLUMN artwork_id INTEGER REFERENCES artwork (id) ON DELETE SET NULL;

CREATE INDEX idx_track_artwork ON track (artwork_id) WHERE artwork_id IS NOT NULL;
