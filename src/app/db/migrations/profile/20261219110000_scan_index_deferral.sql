-- A writer that adds many tracks in one transaction (the scan) may defer the
-- search index and the sums of the tracks it inserts to one set-based catch-up
-- before it commits: per inserted row, the index triggers looked up the album
-- and artist again, and the sum triggers recounted the album, the year group
-- and, for every credit and genre, the unit, most of a first scan's database
-- time. Every other writer, and the deferring writer's updates and deletes of
-- tracks it did not insert, keep the row triggers exactly as before.
--
-- The deferring writer inserts the one row of index_deferral after it begins
-- and deletes it before it commits; the delete runs the catch-up. The row is
-- therefore never committed, and no other connection ever sees it. While it
-- exists, each inserted track is listed in index_deferred_track, and the row
-- triggers pass over the listed tracks: no trigger indexes or counts them, so
-- the catch-up counts each listed track once, as it then stands. The triggers
-- that recount a group from the tracks (album sums, credit and genre units)
-- may still run for a group that holds a listed track; the catch-up recounts
-- that group again, which changes nothing. The year counts are kept by steps
-- of one, so their update and delete triggers pass over a listed track too.

CREATE TABLE index_deferral (
    id INTEGER PRIMARY KEY CHECK (id = 1)
);

CREATE TABLE index_deferred_track (
    track_id INTEGER PRIMARY KEY
);

CREATE TRIGGER index_deferral_list AFTER INSERT ON track
WHEN EXISTS (SELECT 1 FROM index_deferral)
BEGIN
    INSERT OR IGNORE INTO index_deferred_track (track_id) VALUES (new.id);
END;

DROP TRIGGER track_fts_insert;
CREATE TRIGGER track_fts_insert AFTER INSERT ON track
WHEN NOT EXISTS (SELECT 1 FROM index_deferral)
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

DROP TRIGGER album_track_sums_insert;
CREATE TRIGGER album_track_sums_insert AFTER INSERT ON track
WHEN new.is_available = 1 AND new.album_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM index_deferral)
BEGIN
    DELETE FROM album_track_sums WHERE album_id = new.album_id AND library_id = new.library_id;
    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT new.album_id, new.library_id, COUNT(*), COALESCE(SUM(duration_ms), 0), MAX(bit_depth),
           MAX(sample_rate), MIN(added_at)
    FROM track
    WHERE album_id = new.album_id AND library_id = new.library_id AND is_available = 1
    HAVING COUNT(*) > 0;
END;

DROP TRIGGER year_album_sums_insert;
CREATE TRIGGER year_album_sums_insert AFTER INSERT ON track
WHEN new.is_available = 1 AND NOT EXISTS (SELECT 1 FROM index_deferral)
BEGIN
    INSERT INTO year_album_sums (year_key, album_key, library_id, track_count)
    SELECT CASE WHEN new.year BETWEEN 1 AND 9999 THEN new.year ELSE 0 END, COALESCE(new.album_id, ''),
           new.library_id, 0
    WHERE NOT EXISTS (
        SELECT 1 FROM year_album_sums
        WHERE year_key = (CASE WHEN new.year BETWEEN 1 AND 9999 THEN new.year ELSE 0 END)
          AND album_key = COALESCE(new.album_id, '') AND library_id = new.library_id);
    UPDATE year_album_sums SET track_count = track_count + 1
    WHERE year_key = (CASE WHEN new.year BETWEEN 1 AND 9999 THEN new.year ELSE 0 END)
      AND album_key = COALESCE(new.album_id, '') AND library_id = new.library_id;
END;

DROP TRIGGER year_album_sums_update;
CREATE TRIGGER year_album_sums_update AFTER UPDATE OF year, album_id, library_id, is_available ON track
WHEN (old.is_available IS NOT new.is_available OR old.album_id IS NOT new.album_id
      OR old.library_id IS NOT new.library_id OR old.year IS NOT new.year)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
BEGIN
    UPDATE year_album_sums SET track_count = track_count - 1
    WHERE old.is_available = 1
      AND year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id;
    DELETE FROM year_album_sums
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id AND track_count <= 0;
    INSERT INTO year_album_sums (year_key, album_key, library_id, track_count)
    SELECT CASE WHEN new.year BETWEEN 1 AND 9999 THEN new.year ELSE 0 END, COALESCE(new.album_id, ''),
           new.library_id, 0
    WHERE new.is_available = 1 AND NOT EXISTS (
        SELECT 1 FROM year_album_sums
        WHERE year_key = (CASE WHEN new.year BETWEEN 1 AND 9999 THEN new.year ELSE 0 END)
          AND album_key = COALESCE(new.album_id, '') AND library_id = new.library_id);
    UPDATE year_album_sums SET track_count = track_count + 1
    WHERE new.is_available = 1
      AND year_key = (CASE WHEN new.year BETWEEN 1 AND 9999 THEN new.year ELSE 0 END)
      AND album_key = COALESCE(new.album_id, '') AND library_id = new.library_id;
END;

DROP TRIGGER year_album_sums_delete;
CREATE TRIGGER year_album_sums_delete AFTER DELETE ON track
WHEN old.is_available = 1 AND EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.id)
BEGIN
    UPDATE year_album_sums SET track_count = track_count - 1
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id;
    DELETE FROM year_album_sums
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id AND track_count <= 0;
END;

DROP TRIGGER artist_credit_sums_track_insert;
CREATE TRIGGER artist_credit_sums_track_insert AFTER INSERT ON track
WHEN NOT EXISTS (SELECT 1 FROM index_deferral) AND EXISTS (SELECT 1 FROM track_artist WHERE track_id = new.id)
BEGIN
    DELETE FROM artist_credit_sums
    WHERE library_id = new.library_id AND has_album = (new.album_id IS NOT NULL)
      AND group_id = COALESCE(new.album_id, new.id)
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT new.library_id, 1, new.album_id, ta.artist_id, COUNT(DISTINCT t.id)
    FROM track t CROSS JOIN track_artist ta ON ta.track_id = t.id
    WHERE new.album_id IS NOT NULL AND t.album_id = new.album_id AND t.library_id = new.library_id
      AND t.is_available = 1
      AND ta.artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id)
    GROUP BY ta.artist_id;
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT new.library_id, 0, new.id, ta.artist_id, 1
    FROM track_artist ta
    WHERE new.album_id IS NULL AND new.is_available = 1 AND ta.track_id = new.id
    GROUP BY ta.artist_id;
END;

DROP TRIGGER genre_track_sums_track_insert;
CREATE TRIGGER genre_track_sums_track_insert AFTER INSERT ON track
WHEN NOT EXISTS (SELECT 1 FROM index_deferral) AND EXISTS (SELECT 1 FROM track_genre WHERE track_id = new.id)
BEGIN
    DELETE FROM genre_track_sums
    WHERE library_id = new.library_id AND has_album = (new.album_id IS NOT NULL)
      AND group_id = COALESCE(new.album_id, new.id)
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT new.library_id, 1, new.album_id, tg.genre_id, COUNT(*)
    FROM track t CROSS JOIN track_genre tg ON tg.track_id = t.id
    WHERE new.album_id IS NOT NULL AND t.album_id = new.album_id AND t.library_id = new.library_id
      AND t.is_available = 1
      AND tg.genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id)
    GROUP BY tg.genre_id;
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT new.library_id, 0, new.id, tg.genre_id, 1
    FROM track_genre tg
    WHERE new.album_id IS NULL AND new.is_available = 1 AND tg.track_id = new.id;
END;

DROP TRIGGER artist_credit_sums_credit_insert;
CREATE TRIGGER artist_credit_sums_credit_insert AFTER INSERT ON track_artist
WHEN NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
BEGIN
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, 1, u.album_id, new.artist_id, COUNT(*)
    FROM track u
    CROSS JOIN track t ON t.album_id = u.album_id AND t.library_id = u.library_id AND t.is_available = 1
    WHERE u.id = new.track_id AND u.album_id IS NOT NULL AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM track_artist ta WHERE ta.track_id = t.id AND ta.artist_id = new.artist_id)
    HAVING COUNT(*) > 0
    ON CONFLICT (artist_id, has_album, group_id, library_id) DO UPDATE SET track_count = excluded.track_count;
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, 0, u.id, new.artist_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.album_id IS NULL AND u.is_available = 1
    ON CONFLICT DO NOTHING;
END;

DROP TRIGGER genre_track_sums_genre_insert;
CREATE TRIGGER genre_track_sums_genre_insert AFTER INSERT ON track_genre
WHEN NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
BEGIN
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, 1, u.album_id, new.genre_id, COUNT(*)
    FROM track u
    CROSS JOIN track t ON t.album_id = u.album_id AND t.library_id = u.library_id AND t.is_available = 1
    WHERE u.id = new.track_id AND u.album_id IS NOT NULL AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = t.id AND tg.genre_id = new.genre_id)
    HAVING COUNT(*) > 0
    ON CONFLICT (genre_id, library_id, has_album, group_id) DO UPDATE SET track_count = excluded.track_count;
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, 0, u.id, new.genre_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.album_id IS NULL AND u.is_available = 1
    ON CONFLICT DO NOTHING;
END;
-- The catch-up: the statements of the row triggers above, over every listed
-- track at once, reading the tracks, credits and genres as they stand. A
-- listed track deleted since has no row and counts nowhere. CROSS JOIN keeps
-- the list (a batch) as the outer loop, and the groups it touches before the
-- tracks of those groups, so no statement walks the whole library.
CREATE TRIGGER index_deferral_catch_up AFTER DELETE ON index_deferral
BEGIN
    INSERT INTO track_fts (rowid, title, album_title, artist_name, pinyin)
    SELECT t.id,
           t.title,
           COALESCE(al.title, ''),
           COALESCE(ar.name, ''),
           COALESCE(t.pinyin, '') || ' ' || COALESCE(al.pinyin, '') || ' ' || COALESCE(ar.pinyin, '')
    FROM index_deferred_track d
    CROSS JOIN track t ON t.id = d.track_id
    LEFT JOIN album al ON al.id = t.album_id
    LEFT JOIN artist ar ON ar.id = t.primary_artist
    ORDER BY t.id;

    DELETE FROM album_track_sums
    WHERE (album_id, library_id) IN (
        SELECT t.album_id, t.library_id FROM index_deferred_track d CROSS JOIN track t ON t.id = d.track_id
        WHERE t.album_id IS NOT NULL);
    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT g.album_id, g.library_id, COUNT(*), COALESCE(SUM(t.duration_ms), 0), MAX(t.bit_depth),
           MAX(t.sample_rate), MIN(t.added_at)
    FROM (SELECT DISTINCT u.album_id, u.library_id FROM index_deferred_track d CROSS JOIN track u ON u.id = d.track_id
          WHERE u.album_id IS NOT NULL) g
    CROSS JOIN track t ON t.album_id = g.album_id AND t.library_id = g.library_id AND t.is_available = 1
    GROUP BY g.album_id, g.library_id;

    INSERT INTO year_album_sums (year_key, album_key, library_id, track_count)
    SELECT CASE WHEN t.year BETWEEN 1 AND 9999 THEN t.year ELSE 0 END, COALESCE(t.album_id, ''), t.library_id,
           COUNT(*)
    FROM index_deferred_track d CROSS JOIN track t ON t.id = d.track_id
    WHERE t.is_available = 1
    GROUP BY 1, 2, 3
    ON CONFLICT (year_key, album_key, library_id) DO UPDATE SET track_count = track_count + excluded.track_count;

    -- Whole units are dropped and summed again; the artist totals follow each
    -- unit row through their own triggers.
    DELETE FROM artist_credit_sums
    WHERE (library_id, has_album, group_id) IN (
        SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id)
        FROM index_deferred_track d CROSS JOIN track t ON t.id = d.track_id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT g.library_id, 1, g.album_id, ta.artist_id, COUNT(DISTINCT t.id)
    FROM (SELECT DISTINCT u.album_id, u.library_id FROM index_deferred_track d CROSS JOIN track u ON u.id = d.track_id
          WHERE u.album_id IS NOT NULL) g
    CROSS JOIN track t ON t.album_id = g.album_id AND t.library_id = g.library_id AND t.is_available = 1
    CROSS JOIN track_artist ta ON ta.track_id = t.id
    GROUP BY g.library_id, g.album_id, ta.artist_id;
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT t.library_id, 0, t.id, ta.artist_id, 1
    FROM index_deferred_track d
    CROSS JOIN track t ON t.id = d.track_id
    CROSS JOIN track_artist ta ON ta.track_id = t.id
    WHERE t.album_id IS NULL AND t.is_available = 1
    GROUP BY t.id, ta.artist_id;

    DELETE FROM genre_track_sums
    WHERE (library_id, has_album, group_id) IN (
        SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id)
        FROM index_deferred_track d CROSS JOIN track t ON t.id = d.track_id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT g.library_id, 1, g.album_id, tg.genre_id, COUNT(*)
    FROM (SELECT DISTINCT u.album_id, u.library_id FROM index_deferred_track d CROSS JOIN track u ON u.id = d.track_id
          WHERE u.album_id IS NOT NULL) g
    CROSS JOIN track t ON t.album_id = g.album_id AND t.library_id = g.library_id AND t.is_available = 1
    CROSS JOIN track_genre tg ON tg.track_id = t.id
    GROUP BY g.library_id, g.album_id, tg.genre_id;
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT t.library_id, 0, t.id, tg.genre_id, 1
    FROM index_deferred_track d
    CROSS JOIN track t ON t.id = d.track_id
    CROSS JOIN track_genre tg ON tg.track_id = t.id
    WHERE t.album_id IS NULL AND t.is_available = 1;

    DELETE FROM index_deferred_track;
END;
