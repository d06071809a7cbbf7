-- Whether the cover is rebuilt from the entries' artwork when they change.
-- Every existing playlist starts with an automatic cover.
ALTER TABLE playlist ADD COLUMN cover_is_auto INTEGER NOT NULL DEFAULT 1;
