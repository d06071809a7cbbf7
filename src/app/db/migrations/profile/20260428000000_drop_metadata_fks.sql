-- artist and album still declare foreign keys to the dropped Deezer caches,
-- which makes every write of a Deezer id fail. SQLite cannot drop a foreign
-- key in place, so both tables are made again without it, and the Deezer ids
-- that the cache drop set aside in mig_deezer_links are written back.
--
-- Foreign keys stay enforced inside a migration's transaction, so dropping the
-- old tables runs the ON DELETE actions of their children: track loses its
-- album and artist links, album its artist link, and track_artist its rows.
-- Those links are set aside first and put back once the new tables hold the
-- same ids. The search index keeps no copy of its text and must be told the
-- exact old values of every change, which it cannot be while the rows it would
-- read are missing: its triggers on track are taken off for the rebuild, put
-- back unchanged, and the index is filled again from the tracks.

DROP TRIGGER track_fts_insert;
DROP TRIGGER track_fts_delete;
DROP TRIGGER track_fts_update;

CREATE TABLE mig_artist_rows AS SELECT id, name, canonical_name, artwork_id, deezer_id FROM artist;
CREATE TABLE mig_album_rows AS
    SELECT id, title, canonical_title, artist_id, year, release_date, total_tracks, total_discs,
           artwork_id, deezer_id
    FROM album;
CREATE TABLE mig_track_links AS
    SELECT id, album_id, primary_artist FROM track
    WHERE album_id IS NOT NULL OR primary_artist IS NOT NULL;
CREATE TABLE mig_track_artist_rows AS SELECT track_id, artist_id, role, position FROM track_artist;

DROP TABLE album;
DROP TABLE artist;

CREATE TABLE artist (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    canonical_name TEXT NOT NULL UNIQUE,
    artwork_id INTEGER REFERENCES artwork (id) ON DELETE SET NULL,
    deezer_id INTEGER
);

INSERT INTO artist (id, name, canonical_name, artwork_id, deezer_id)
SELECT id, name, canonical_name, artwork_id, deezer_id FROM mig_artist_rows;

CREATE TABLE album (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    canonical_title TEXT NOT NULL,
    artist_id INTEGER REFERENCES artist (id) ON DELETE SET NULL,
    year INTEGER,
    release_date TEXT,
    total_tracks INTEGER,
    total_discs INTEGER,
    artwork_id INTEGER REFERENCES artwork (id) ON DELETE SET NULL,
    deezer_id INTEGER,
    UNIQUE (canonical_title, artist_id)
);

INSERT INTO album (id, title, canonical_title, artist_id, year, release_date, total_tracks, total_discs,
                   artwork_id, deezer_id)
SELECT id, title, canonical_title, artist_id, year, release_date, total_tracks, total_discs,
       artwork_id, deezer_id
FROM mig_album_rows;

UPDATE track
SET album_id = l.album_id, primary_artist = l.primary_artist
FROM mig_track_links AS l
WHERE l.id = track.id;

INSERT INTO track_artist (track_id, artist_id, role, position)
SELECT track_id, artist_id, role, position FROM mig_track_artist_rows;

UPDATE artist
SET deezer_id = k.deezer_id
FROM mig_deezer_links AS k
WHERE k.kind = 'artist' AND k.id = artist.id;
UPDATE album
SET deezer_id = k.deezer_id
FROM mig_deezer_links AS k
WHERE k.kind = 'album' AND k.id = album.id;

DROP TABLE mig_artist_rows;
DROP TABLE mig_album_rows;
DROP TABLE mig_track_links;
DROP TABLE mig_track_artist_rows;
DROP TABLE mig_deezer_links;

CREATE INDEX idx_artist_deezer ON artist (deezer_id);
CREATE INDEX idx_album_artist ON album (artist_id);

CREATE TRIGGER album_title_fts_update AFTER UPDATE OF title ON album
BEGIN
    INSERT INTO track_fts (track_fts, rowid, title, album_title, artist_name)
    SELECT 'delete', t.id, t.title, old.title, COALESCE(ar.name, '')
    FROM track t LEFT JOIN artist ar ON ar.id = t.primary_artist
    WHERE t.album_id = old.id;
    INSERT INTO track_fts (rowid, title, album_title, artist_name)
    SELECT t.id, t.title, new.title, COALESCE(ar.name, '')
    FROM track t LEFT JOIN artist ar ON ar.id = t.primary_artist
    WHERE t.album_id = new.id;
END;

CREATE TRIGGER artist_name_fts_update AFTER UPDATE OF name ON artist
BEGIN
    INSERT INTO track_fts (track_fts, rowid, title, album_title, artist_name)
    SELECT 'delete', t.id, t.title, COALESCE(al.title, ''), old.name
    FROM track t LEFT JOIN album al ON al.id = t.album_id
    WHERE t.primary_artist = old.id;
    INSERT INTO track_fts (rowid, title, album_title, artist_name)
    SELECT t.id, t.title, COALESCE(al.title, ''), new.name
    FROM track t LEFT JOIN album al ON al.id = t.album_id
    WHERE t.primary_artist = new.id;
END;

CREATE TRIGGER track_fts_insert AFTER INSERT ON track
BEGIN
    INSERT INTO track_fts (rowid, title, album_title, artist_name)
    VALUES (
        new.id,
        new.title,
        COALESCE((SELECT title FROM album WHERE id = new.album_id), ''),
        COALESCE((SELECT name FROM artist WHERE id = new.primary_artist), '')
    );
END;

CREATE TRIGGER track_fts_delete AFTER DELETE ON track
BEGIN
    INSERT INTO track_fts (track_fts, rowid, title, album_title, artist_name)
    VALUES (
        'delete',
        old.id,
        old.title,
        COALESCE((SELECT title FROM album WHERE id = old.album_id), ''),
        COALESCE((SELECT name FROM artist WHERE id = old.primary_artist), '')
    );
END;

CREATE TRIGGER track_fts_update AFTER UPDATE OF title, album_id, primary_artist ON track
BEGIN
    INSERT INTO track_fts (track_fts, rowid, title, album_title, artist_name)
    VALUES (
        'delete',
        old.id,
        old.title,
        COALESCE((SELECT title FROM album WHERE id = old.album_id), ''),
        COALESCE((SELECT name FROM artist WHERE id = old.primary_artist), '')
    );
    INSERT INTO track_fts (rowid, title, album_title, artist_name)
    VALUES (
        new.id,
        new.title,
        COALESCE((SELECT title FROM album WHERE id = new.album_id), ''),
        COALESCE((SELECT name FROM artist WHERE id = new.primary_artist), '')
    );
END;

-- The index may hold values the dropped rows no longer let anyone name:
-- empty it and index every track again.
INSERT INTO track_fts (track_fts) VALUES ('delete-all');
INSERT INTO track_fts (rowid, title, album_title, artist_name)
SELECT t.id, t.title, COALESCE(al.title, ''), COALESCE(ar.name, '')
FROM track t
LEFT JOIN album al ON al.id = t.album_id
LEFT JOIN artist ar ON ar.id = t.primary_artist;
