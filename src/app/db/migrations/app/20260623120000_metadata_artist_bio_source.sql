-- Where a cached biography came from and its language. NULL source means
-- unknown, which makes the next refresh treat the biography as missing.

ALTER TABLE metadata_artist ADD COLUMN bio_source TEXT;
ALTER TABLE metadata_artist ADD COLUMN bio_language TEXT;
