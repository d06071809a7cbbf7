-- The user's own biography of an artist (NULL = use the fetched one) and the
-- user's own similar-artist list (no rows = use the online list).
ALTER TABLE artist ADD COLUMN custom_bio TEXT;

CREATE TABLE artist_similar_custom (
    artist_id INTEGER NOT NULL REFERENCES artist (id) ON DELETE CASCADE,
    similar_artist_id INTEGER NOT NULL REFERENCES artist (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    PRIMARY KEY (artist_id, similar_artist_id)
);

CREATE INDEX idx_artist_similar_custom_lookup ON artist_similar_custom (artist_id, position);
