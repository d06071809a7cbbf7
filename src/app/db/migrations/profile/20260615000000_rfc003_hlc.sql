-- Hybrid logical clock stamps on the synchronised rows: wall time and logical
-- counter, the device that made the change, and the digest of the row's
-- exchange form. (0, 0, NULL, NULL) is "no stamp", which every existing row
-- takes. A track's rating is an entity of its own and carries a second set.

ALTER TABLE library ADD COLUMN hlc_wall INTEGER NOT NULL DEFAULT 0;
ALTER TABLE library ADD COLUMN hlc_logical INTEGER NOT NULL DEFAULT 0;
ALTER TABLE library ADD COLUMN origin_device_id TEXT;
ALTER TABLE library ADD COLUMN payload_hash BLOB;

ALTER TABLE track ADD COLUMN hlc_wall INTEGER NOT NULL DEFAULT 0;
ALTER TABLE track ADD COLUMN hlc_logical INTEGER NOT NULL DEFAULT 0;
ALTER TABLE track ADD COLUMN origin_device_id TEXT;
ALTER TABLE track ADD COLUMN payload_hash BLOB;
ALTER TABLE track ADD COLUMN rating_hlc_wall INTEGER NOT NULL DEFAULT 0;
ALTER TABLE track ADD COLUMN rating_hlc_logical INTEGER NOT NULL DEFAULT 0;
ALTER TABLE track ADD COLUMN rating_origin_device_id TEXT;
ALTER TABLE track ADD COLUMN rating_payload_hash BLOB;

ALTER TABLE playlist ADD COLUMN hlc_wall INTEGER NOT NULL DEFAULT 0;
ALTER TABLE playlist ADD COLUMN hlc_logical INTEGER NOT NULL DEFAULT 0;
ALTER TABLE playlist ADD COLUMN origin_device_id TEXT;
ALTER TABLE playlist ADD COLUMN payload_hash BLOB;

ALTER TABLE playlist_track ADD COLUMN hlc_wall INTEGER NOT NULL DEFAULT 0;
ALTER TABLE playlist_track ADD COLUMN hlc_logical INTEGER NOT NULL DEFAULT 0;
ALTER TABLE playlist_track ADD COLUMN origin_device_id TEXT;
ALTER TABLE playlist_track ADD COLUMN payload_hash BLOB;

ALTER TABLE liked_track ADD COLUMN hlc_wall INTEGER NOT NULL DEFAULT 0;
ALTER TABLE liked_track ADD COLUMN hlc_logical INTEGER NOT NULL DEFAULT 0;
ALTER TABLE liked_track ADD COLUMN origin_device_id TEXT;
ALTER TABLE liked_track ADD COLUMN payload_hash BLOB;

-- One counter per synchronised entity kind.
CREATE TABLE metadata_digest_version (
    entity TEXT PRIMARY KEY,
    version INTEGER NOT NULL DEFAULT 0
);

INSERT INTO metadata_digest_version (entity, version) VALUES
    ('library', 0),
    ('track', 0),
    ('playlist', 0),
    ('playlist_track', 0),
    ('liked_track', 0),
    ('track_rating', 0);
