-- A stable cross-device identity per profile. Existing rows stay NULL here; the
-- start-up backfill gives each one its id.

ALTER TABLE profile ADD COLUMN canonical_id TEXT;

CREATE UNIQUE INDEX idx_profile_canonical_id ON profile (canonical_id) WHERE canonical_id IS NOT NULL;
