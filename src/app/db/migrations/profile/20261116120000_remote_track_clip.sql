-- Whether the server links a music video to a track: 1 named, 0 none, NULL
-- the server said nothing.
ALTER TABLE remote_track ADD COLUMN has_clip INTEGER CHECK (has_clip IN (0, 1));

ALTER TABLE remote_track ADD COLUMN clip_format TEXT;

ALTER TABLE remote_track ADD COLUMN clip_byte_size INTEGER;

-- Mark every album unfetched so that the next walk fills the clip columns.
UPDATE remote_album SET mirrored_at = NULL;
