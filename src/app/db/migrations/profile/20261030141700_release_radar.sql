-- The release radar's working state, kept beside artist rather than in it:
-- an artist that leaves the library takes its radar rows with it.

-- checked_at NULL = ask on the next scan, so a stopped scan resumes with the
-- artists it did not reach.
CREATE TABLE release_radar_artist (
    artist_id INTEGER PRIMARY KEY REFERENCES artist (id) ON DELETE CASCADE,
    mbid TEXT,
    checked_at INTEGER
);

-- One recent release group per row, keyed by its MusicBrainz id.
CREATE TABLE release_radar_release (
    id TEXT NOT NULL PRIMARY KEY,
    artist_id INTEGER NOT NULL REFERENCES artist (id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    artist_credit TEXT NOT NULL,
    first_release_date TEXT NOT NULL,
    primary_type TEXT,
    secondary_types TEXT,
    cover_hash TEXT,
    cover_checked_at INTEGER,
    discovered_at INTEGER NOT NULL
);

CREATE INDEX idx_release_radar_release_artist ON release_radar_release (artist_id);

CREATE INDEX idx_release_radar_release_date
    ON release_radar_release (first_release_date DESC);
