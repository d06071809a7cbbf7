-- Artist and album metadata and lyrics are cached in the application database
-- now, shared by every profile. The profile copies go without their rows.
--
-- The Deezer ids on artists and albums must stay: they key the shared caches.
-- But artist and album still declare foreign keys to the profile caches, and
-- with foreign keys enforced (as they are inside a migration's transaction)
-- dropping a cache that rows still point at fails. The ids are set aside and
-- cleared here, and written back by the migration that removes those foreign
-- keys (drop metadata fks), which also drops this holding table.
CREATE TABLE mig_deezer_links (
    kind TEXT NOT NULL,
    id INTEGER NOT NULL,
    deezer_id INTEGER NOT NULL,
    PRIMARY KEY (kind, id)
);

INSERT INTO mig_deezer_links (kind, id, deezer_id)
SELECT 'artist', id, deezer_id FROM artist WHERE deezer_id IS NOT NULL;
INSERT INTO mig_deezer_links (kind, id, deezer_id)
SELECT 'album', id, deezer_id FROM album WHERE deezer_id IS NOT NULL;

UPDATE artist SET deezer_id = NULL WHERE deezer_id IS NOT NULL;
UPDATE album SET deezer_id = NULL WHERE deezer_id IS NOT NULL;

-- Named in main: the application database is attached while profiles migrate
-- and has a lyrics table of its own.
DROP TABLE main.lyrics;
DROP TABLE main.deezer_album;
DROP TABLE main.deezer_artist;
