-- Deleting a library now drops its row first and then deletes the rows that
-- hung off it one table at a time (credits and genres before their tracks), so a
-- credit or genre row can go while its track still stands. Its library is gone
-- by then and the library's delete trigger has dropped every sum row of it:
-- the recount of the unit is skipped for such a row as for a row whose track is
-- gone, and spares a recount per credit of every deleted track.
--
-- The search index rows of a deleted library's tracks go in one statement before
-- the library row, which the tracks' own index trigger then skips: the index is
-- read once for the set rather than once per track.
DROP TRIGGER track_fts_delete;
CREATE TRIGGER track_fts_delete AFTER DELETE ON track
WHEN EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
BEGIN
    DELETE FROM track_fts WHERE rowid = old.id;
END;

CREATE TRIGGER library_fts_delete BEFORE DELETE ON library
BEGIN
    DELETE FROM track_fts WHERE rowid IN (SELECT id FROM track WHERE library_id = old.id);
END;

DROP TRIGGER artist_credit_sums_credit_delete;
CREATE TRIGGER artist_credit_sums_credit_delete AFTER DELETE ON track_artist
WHEN EXISTS (SELECT 1 FROM track t WHERE t.id = old.track_id AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id))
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
WHEN EXISTS (SELECT 1 FROM track t WHERE t.id = old.track_id AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id))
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

-- The same two columns in the same order as the table's own unique index, which
-- every lookup by track already finds: one index less for each genre row written
-- or deleted.
DROP INDEX idx_track_genre_track;
