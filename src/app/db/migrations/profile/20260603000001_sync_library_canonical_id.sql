-- A canonical id for each library: a version-4 UUID in lower-case hyphenated
-- text (8-4-4-4-12 hex digits, "4" opening the third group, one of "89ab"
-- opening the fourth), made in SQL from random bytes. The variant digit is
-- picked with the low two bits of random(): abs() of the smallest 64-bit
-- integer raises an overflow error.
ALTER TABLE library ADD COLUMN canonical_id TEXT;

-- Every function here is evaluated again for each row, so each row gets its
-- own id.
UPDATE library
SET canonical_id = lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
        || substr(lower(hex(randomblob(2))), 2) || '-'
        || substr('89ab', (random() & 3) + 1, 1) || substr(lower(hex(randomblob(2))), 2) || '-'
        || lower(hex(randomblob(6)))
WHERE canonical_id IS NULL;

CREATE UNIQUE INDEX idx_library_canonical_id ON library (canonical_id);

-- With the unique index these two make the column behave as NOT NULL UNIQUE
-- without rebuilding the table: new rows get an id, and no update removes it.
-- The insert trigger's own update sets a value and so never trips the guard.
CREATE TRIGGER trg_library_set_canonical_id_on_insert
AFTER INSERT ON library
FOR EACH ROW
WHEN new.canonical_id IS NULL
BEGIN
    UPDATE library
    SET canonical_id = lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
        || substr(lower(hex(randomblob(2))), 2) || '-'
        || substr('89ab', (random() & 3) + 1, 1) || substr(lower(hex(randomblob(2))), 2) || '-'
        || lower(hex(randomblob(6)))
    WHERE id = new.id AND canonical_id IS NULL;
END;

CREATE TRIGGER trg_library_prevent_null_canonical_id_on_update
BEFORE UPDATE OF canonical_id ON library
FOR EACH ROW
WHEN new.canonical_id IS NULL
BEGIN
    SELECT RAISE(ABORT, 'library.canonical_id may not be NULL');
END;

INSERT INTO sync_id_map (entity, canonical_id, local_id)
SELECT 'library', canonical_id, id FROM library WHERE canonical_id IS NOT NULL;
