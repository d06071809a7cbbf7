-- A canonical id for each playlist: a version-4 UUID in lower-case hyphenated
-- text (8-4-4-4-12 hex digits, "4" opening the third group, one of "89ab"
-- opening the fourth), made in SQL from random bytes. The variant digit is
-- picked with the low two bits of random(): abs() of the smallest 64-bit
-- integer raises an overflow error.
ALTER TABLE playlist ADD COLUMN canonical_id TEXT;

-- Every function here is evaluated again for each row, so each row gets its
-- own id.
UPDATE playlist
SET canonical_id = lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
        || substr(lower(hex(randomblob(2))), 2) || '-'
        || substr('89ab', (random() & 3) + 1, 1) || substr(lower(hex(randomblob(2))), 2) || '-'
        || lower(hex(randomblob(6)))
WHERE canonical_id IS NULL;

CREATE UNIQUE INDEX idx_playlist_canonical_id ON playlist (canonical_id);

-- With the unique index these two make the column behave as NOT NULL UNIQUE
-- without rebuilding the table: new rows get an id, and no update removes it.
-- The insert trigger's own update sets a value and so never trips the guard.
CREATE TRIGGER trg_playlist_set_canonical_id_on_insert
AFTER INSERT ON playlist
FOR EACH ROW
WHEN new.canonical_id IS NULL
BEGIN
    UPDATE playlist
    SET canonical_id = lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
        || substr(lower(hex(randomblob(2))), 2) || '-'
        || substr('89ab', (random() & 3) + 1, 1) || substr(lower(hex(randomblob(2))), 2) || '-'
        || lower(hex(randomblob(6)))
    WHERE id = new.id AND canonical_id IS NULL;
END;

CREATE TRIGGER trg_playlist_prevent_null_canonical_id_on_update
BEFORE UPDATE OF canonical_id ON playlist
FOR EACH ROW
WHEN new.canonical_id IS NULL
BEGIN
    SELECT RAISE(ABORT, 'playlist.canonical_id may not be NULL');
END;

-- Translation from canonical ids to local row ids.
CREATE TABLE sync_id_map (
    entity TEXT NOT NULL,
    canonical_id TEXT NOT NULL,
    local_id INTEGER NOT NULL,
    PRIMARY KEY (entity, canonical_id)
);

CREATE INDEX idx_sync_id_map_local ON sync_id_map (entity, local_id);

INSERT INTO sync_id_map (entity, canonical_id, local_id)
SELECT 'playlist', canonical_id, id FROM playlist WHERE canonical_id IS NOT NULL;

INSERT INTO profile_setting (key, value, value_type, updated_at)
VALUES ('sync.last_seen_id', '0', 'int', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO NOTHING;
