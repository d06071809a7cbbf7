-- The album-artist tag as written, and the files' compilation flag.
ALTER TABLE album ADD COLUMN album_artist TEXT;
ALTER TABLE album ADD COLUMN is_compilation INTEGER NOT NULL DEFAULT 0;
