-- The caches are no longer tied to one provider by name. Renaming keeps every
-- row and key; the indexes follow the new table names.

ALTER TABLE deezer_artist RENAME TO metadata_artist;
ALTER TABLE deezer_album RENAME TO metadata_album;

DROP INDEX idx_deezer_artist_expires;
DROP INDEX idx_deezer_album_expires;

CREATE INDEX idx_metadata_artist_expires ON metadata_artist (expires_at);
CREATE INDEX idx_metadata_album_expires ON metadata_album (expires_at);
