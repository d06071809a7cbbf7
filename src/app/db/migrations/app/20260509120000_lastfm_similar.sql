-- Similar-artist lists, keyed by the canonical artist name so spellings that
-- differ only in case or punctuation share one row.

CREATE TABLE lastfm_similar (
    name_canonical TEXT NOT NULL PRIMARY KEY,
    payload TEXT NOT NULL,
    source TEXT NOT NULL CHECK (source IN ('lastfm', 'deezer')),
    fetched_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);

CREATE INDEX idx_lastfm_similar_expires ON lastfm_similar (expires_at);
