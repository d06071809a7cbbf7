-- Hybrid logical clock stamp of the last accepted change to each profile row,
-- and the per-entity digest counter. Existing rows read (0, 0, NULL, NULL).

ALTER TABLE profile ADD COLUMN hlc_wall INTEGER NOT NULL DEFAULT 0;
ALTER TABLE profile ADD COLUMN hlc_logical INTEGER NOT NULL DEFAULT 0;
ALTER TABLE profile ADD COLUMN origin_device_id TEXT;
ALTER TABLE profile ADD COLUMN payload_hash BLOB;

CREATE TABLE metadata_digest_version (
    entity TEXT PRIMARY KEY,
    version INTEGER NOT NULL DEFAULT 0
);

INSERT INTO metadata_digest_version (entity, version) VALUES ('profile', 0);
