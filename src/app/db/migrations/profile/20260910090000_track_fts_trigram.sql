-- Word tokens only match from the start of a word; trigrams match any part of
-- a title of three characters or more, in any script. The new index keeps its
-- own copy of the text, so shorter searches can scan it with LIKE, and its
-- triggers write plain rows instead of replaying old values.
DROP TRIGGER track_fts_insert;
DROP TRIGGER track_fts_delete;
DROP TRIGGER track_fts_update;
DROP TRIGGER album_title_fts_update;
DROP TRIGGER artist_name_fts_update;
DROP TABLE track_fts;

CREATE VIRTUAL TABLE track_fts USING fts5(
    title,
    album_title,
    artist_name,
    tokenize = 'trigram remove_diacritics 1'
);

INSERT INTO track_fts (rowid, title, album_title, artist_name)
SELECT t.id, t.title, COALESCE(al.title, ''), COALESCE(ar.name, '')
FROM track t
LEFT JOIN album al ON al.id = t.album_id
LEFT JOIN artist ar ON ar.id = t.primary_artist;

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
    DELETE FROM track_fts WHERE rowid = old.id;
END;

CREATE TRIGGER track_fts_update AFTER UPDATE OF title, album_id, primary_artist ON track
BEGIN
    UPDATE track_fts
    SET title = new.title,
        album_title = COALESCE((SELECT title FROM album WHERE id = new.album_id), ''),
        artist_name = COALESCE((SELECT name FROM artist WHERE id = new.primary_artist), '')
    WHERE rowid = new.id;
END;

CREATE TRIGGER album_title_fts_update AFTER UPDATE OF title ON album
BEGIN
    UPDATE track_fts
    SET album_title = new.title
    WHERE rowid IN (SELECT id FROM track WHERE album_id = new.id);
END;

CREATE TRIGGER artist_name_fts_update AFTER UPDATE OF name ON artist
BEGIN
    UPDATE track_fts
    SET artist_name = new.name
    WHERE rowid IN (SELECT id FROM track WHERE primary_artist = new.id);
END;
