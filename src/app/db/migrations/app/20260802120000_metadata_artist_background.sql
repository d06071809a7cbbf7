-- The wide backdrop picture of an artist. A NULL lookup time means never looked
-- up; a set time with no URL means looked up and none found.

ALTER TABLE metadata_artist ADD COLUMN background_url TEXT;
ALTER TABLE metadata_artist ADD COLUMN background_hash TEXT;
ALTER TABLE metadata_artist ADD COLUMN background_fetched_at INTEGER;
