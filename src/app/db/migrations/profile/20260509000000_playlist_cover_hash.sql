-- Content hash of a playlist's cover image; NULL = no image, the icon shows.
ALTER TABLE playlist ADD COLUMN cover_hash TEXT;
