-- A backdrop the user chose for an artist; it takes precedence over the
-- cached one. NULL = automatic.
ALTER TABLE artist ADD COLUMN background_artwork_id INTEGER REFERENCES artwork (id) ON DELETE SET NULL;
