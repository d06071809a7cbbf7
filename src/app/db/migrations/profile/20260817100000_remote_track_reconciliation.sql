-- Confirmed identities between local and server tracks. remote_track_id has
-- no foreign key so that dropping the track cache never destroys a link. The
-- proof check tests NULL explicitly: length(NULL) is NULL, which a CHECK
-- lets through.
CREATE TABLE remote_track_link (
    local_track_id INTEGER PRIMARY KEY
        REFERENCES track (id) ON DELETE CASCADE,
    remote_track_id TEXT NOT NULL UNIQUE,
    method TEXT NOT NULL CHECK (method IN ('exact_full_hash', 'confirmed_mbid')),
    verified_full_hash TEXT,
    status TEXT NOT NULL CHECK (status IN ('confirmed', 'stale')),
    playback_preference TEXT NOT NULL DEFAULT 'local_first'
        CHECK (playback_preference IN ('local_first', 'server_first')),
    confirmed_at INTEGER NOT NULL,
    verified_at INTEGER NOT NULL,
    CHECK (method <> 'exact_full_hash'
           OR (verified_full_hash IS NOT NULL AND length(verified_full_hash) = 64))
);

CREATE INDEX idx_remote_track_link_status ON remote_track_link (status);

-- Equal size is the cheap pre-filter before whole-file digests are compared.
CREATE INDEX idx_remote_track_size ON remote_track (size);

-- Pairs the user rejected; hidden while the proof that produced them is
-- unchanged.
CREATE TABLE remote_track_match_rejection (
    local_track_id INTEGER NOT NULL REFERENCES track (id) ON DELETE CASCADE,
    remote_track_id TEXT NOT NULL,
    proof_kind TEXT NOT NULL CHECK (proof_kind IN ('exact_full_hash', 'mbid')),
    proof TEXT NOT NULL,
    rejected_at INTEGER NOT NULL,
    PRIMARY KEY (local_track_id, remote_track_id, proof_kind, proof)
);
