-- The server's whole-file BLAKE3 digest; comparable with local whole-file
-- digests, so reconciliation looks tracks up by it. Most rows may lack it.
ALTER TABLE remote_track ADD COLUMN full_hash TEXT;

CREATE INDEX idx_remote_track_full_hash ON remote_track (full_hash)
    WHERE full_hash IS NOT NULL;
