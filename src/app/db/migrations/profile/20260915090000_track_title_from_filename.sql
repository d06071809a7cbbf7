-- Whether a track's title is its file name because the file has no title tag.
-- Existing rows read 0 until a rescan corrects them.
ALTER TABLE track ADD COLUMN title_from_filename INTEGER NOT NULL DEFAULT 0;
