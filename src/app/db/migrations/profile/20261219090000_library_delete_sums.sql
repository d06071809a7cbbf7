-- Deleting a library took its tracks one by one through the cascade, and every
-- track's delete triggers recounted its album, its credits and its genres from
-- the rows still left: more than twice the work of the delete itself. A library
-- row is gone before the cascade reaches its tracks, so the track triggers now
-- skip a track whose library no longer exists, and the library's own delete
-- trigger, which runs after the cascade, drops every sum row of that library in
-- one statement per table. The artist totals still follow each dropped unit row
-- through their own trigger, so an album that also lies in another library keeps
-- counting there.

DROP TRIGGER album_track_sums_delete;
CREATE TRIGGER album_track_sums_delete AFTER DELETE ON track
WHEN old.is_available = 1 AND old.album_id IS NOT NULL
     AND EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
BEGIN
    DELETE FROM album_track_sums WHERE album_id = old.album_id AND library_id = old.library_id;
    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT old.album_id, old.library_id, COUNT(*), COALESCE(SUM(duration_ms), 0), MAX(bit_depth),
           MAX(sample_rate), MIN(added_at)
    FROM track
    WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1
    HAVING COUNT(*) > 0;
END;

DROP TRIGGER year_album_sums_delete;
CREATE TRIGGER year_album_sums_delete AFTER DELETE ON track
WHEN old.is_available = 1 AND EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
BEGIN
    UPDATE year_album_sums SET track_count = track_count - 1
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id;
    DELETE FROM year_album_sums
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id AND track_count <= 0;
END;

DROP TRIGGER artist_credit_sums_track_delete;
CREATE TRIGGER artist_credit_sums_track_delete AFTER DELETE ON track
WHEN EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
BEGIN
    DELETE FROM artist_credit_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT old.library_id, 1, old.album_id, ta.artist_id, COUNT(DISTINCT t.id)
    FROM track t CROSS JOIN track_artist ta ON ta.track_id = t.id
    WHERE old.album_id IS NOT NULL AND t.album_id = old.album_id AND t.library_id = old.library_id
      AND t.is_available = 1
    GROUP BY ta.artist_id;
END;

DROP TRIGGER genre_track_sums_track_delete;
CREATE TRIGGER genre_track_sums_track_delete AFTER DELETE ON track
WHEN EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
BEGIN
    DELETE FROM genre_track_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT old.library_id, 1, old.album_id, tg.genre_id, COUNT(*)
    FROM track t CROSS JOIN track_genre tg ON tg.track_id = t.id
    WHERE old.album_id IS NOT NULL AND t.album_id = old.album_id AND t.library_id = old.library_id
      AND t.is_available = 1
    GROUP BY tg.genre_id;
END;

CREATE TRIGGER library_sums_delete AFTER DELETE ON library
BEGIN
    DELETE FROM album_track_sums WHERE library_id = old.id;
    DELETE FROM year_album_sums WHERE library_id = old.id;
    DELETE FROM artist_credit_sums WHERE library_id = old.id;
    DELETE FROM genre_track_sums WHERE library_id = old.id;
END;

-- A credit or genre row deleted by the cascade of its track's delete finds no
-- unit to recount (the track row is gone), yet the recount's first statement
-- still walked every unit row of the artist or genre: skipping those rows
-- outright changes nothing and spares the walk for every credit of every
-- deleted track.
DROP TRIGGER artist_credit_sums_credit_delete;
CREATE TRIGGER artist_credit_sums_credit_delete AFTER DELETE ON track_artist
WHEN EXISTS (SELECT 1 FROM track WHERE id = old.track_id)
BEGIN
    DELETE FROM artist_credit_sums
    WHERE artist_id = old.artist_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = old.track_id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, 1, u.album_id, old.artist_id, COUNT(*)
    FROM track u
    CROSS JOIN track t ON t.album_id = u.album_id AND t.library_id = u.library_id AND t.is_available = 1
    WHERE u.id = old.track_id AND u.album_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM track_artist ta WHERE ta.track_id = t.id AND ta.artist_id = old.artist_id)
    HAVING COUNT(*) > 0;
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, 0, u.id, old.artist_id, 1
    FROM track u
    WHERE u.id = old.track_id AND u.album_id IS NULL AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM track_artist ta WHERE ta.track_id = u.id AND ta.artist_id = old.artist_id);
END;
DROP TRIGGER genre_track_sums_genre_delete;
CREATE TRIGGER genre_track_sums_genre_delete AFTER DELETE ON track_genre
WHEN EXISTS (SELECT 1 FROM track WHERE id = old.track_id)
BEGIN
    DELETE FROM genre_track_sums
    WHERE genre_id = old.genre_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = old.track_id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, 1, u.album_id, old.genre_id, COUNT(*)
    FROM track u
    CROSS JOIN track t ON t.album_id = u.album_id AND t.library_id = u.library_id AND t.is_available = 1
    WHERE u.id = old.track_id AND u.album_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = t.id AND tg.genre_id = old.genre_id)
    HAVING COUNT(*) > 0;
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, 0, u.id, old.genre_id, 1
    FROM track u
    WHERE u.id = old.track_id AND u.album_id IS NULL AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = u.id AND tg.genre_id = old.genre_id);
END;
