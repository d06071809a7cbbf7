-- Whether a playlist's header colour follows its cover image ('auto') or is
-- always its palette colour ('manual'). Existing playlists with a cover take
-- their colour from it.
ALTER TABLE playlist ADD COLUMN color_mode TEXT NOT NULL DEFAULT 'auto'
    CHECK (color_mode IN ('auto', 'manual'));
