-- Pinyin of track titles, album titles and artist names, so that Chinese
-- titles can be found by their romanisation or its initials. The program
-- computes the values; the search index gets a fourth column that joins the
-- track's, its album's and its primary artist's pinyin with single blanks
-- (NULL read as the empty string). The readers match substrings, which the
-- search index serves, so the columns get no index.
ALTER TABLE track ADD COLUMN pinyin TEXT;
ALTER TABLE album ADD COLUMN pinyin TEXT;
ALTER TABLE artist ADD COLUMN pinyin TEXT;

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
    pinyin,
    tokenize = 'trigram remove_diacritics 1'
);

INSERT INTO track_fts (rowid, title, album_title, artist_name, pinyin)
SELECT t.id,
       t.title,
       COALESCE(al.title, ''),
       COALESCE(ar.name, ''),
       COALESCE(t.pinyin, '') || ' ' || COALESCE(al.pinyin, '') || ' ' || COALESCE(ar.pinyin, '')
FROM track t
LEFT JOIN album al ON al.id = t.album_id
LEFT JOIN artist ar ON ar.id = t.primary_artist;

CREATE TRIGGER track_fts_insert AFTER INSERT ON track
BEGIN
    INSERT INTO track_fts (rowid, title, album_title, artist_name, pinyin)
    VALUES (
        new.id,
        new.title,
        COALESCE((SELECT title FROM album WHERE id = new.album_id), ''),
        COALESCE((SELECT name FROM artist WHERE id = new.primary_artist), ''),
        COALESCE(new.pinyin, '')
            || ' ' || COALESCE((SELECT pinyin FROM album WHERE id = new.album_id), '')
            || ' ' || COALESCE((SELECT pinyin FROM artist WHERE id = new.primary_artist), '')
    );
END;

CREATE TRIGGER track_fts_delete AFTER DELETE ON track
BEGIN
    DELETE FROM track_fts WHERE rowid = old.id;
END;

CREATE TRIGGER track_fts_update AFTER UPDATE OF title, album_id, primary_artist, pinyin ON track
BEGIN
    UPDATE track_fts
    SET title = new.title,
        album_title = COALESCE((SELECT title FROM album WHERE id = new.album_id), ''),
        artist_name = COALESCE((SELECT name FROM artist WHERE id = new.primary_artist), ''),
        pinyin = COALESCE(new.pinyin, '')
            || ' ' || COALESCE((SELECT pinyin FROM album WHERE id = new.album_id), '')
            || ' ' || COALESCE((SELECT pinyin FROM artist WHERE id = new.primary_artist), '')
    WHERE rowid = new.id;
END;

CREATE TRIGGER album_title_fts_update AFTER UPDATE OF title, pinyin ON album
BEGIN
    UPDATE track_fts
    SET album_title = new.title,
        pinyin = (
            SELECT COALESCE(t.pinyin, '') || ' ' || COALESCE(new.pinyin, '') || ' ' || COALESCE(ar.pinyin, '')
            FROM track t
            LEFT JOIN artist ar ON ar.id = t.primary_artist
            WHERE t.id = track_fts.rowid
        )
    WHERE rowid IN (SELECT id FROM track WHERE album_id = new.id);
END;

CREATE TRIGGER artist_name_fts_update AFTER UPDATE OF name, pinyin ON artist
BEGIN
    UPDATE track_fts
    SET artist_name = new.name,
        pinyin = (
            SELECT COALESCE(t.pinyin, '') || ' ' || COALESCE(al.pinyin, '') || ' ' || COALESCE(new.pinyin, '')
            FROM track t
            LEFT JOIN album al ON al.id = t.album_id
            WHERE t.id = track_fts.rowid
        )
    WHERE rowid IN (SELECT id FROM track WHERE primary_artist = new.id);
END;
