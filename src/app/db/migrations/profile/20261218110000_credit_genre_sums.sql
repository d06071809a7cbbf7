-- Per-unit sums of the available tracks for the artist and genre lists, kept by
-- triggers so that every writer (the scanner, availability changes, cascades
-- from folder and library removal, artist split and merge, hand edits) keeps
-- them right. Summing 100,000 track rows on every list call was the cost of
-- those lists.
--
-- A unit is what one write can change: an album's tracks in one library, or one
-- track that has no album. Units stay small, so a write recomputes a dozen
-- tracks rather than every credit of a prolific artist or every track of a
-- large genre. In the key, has_album tells the two kinds apart: group_id is the
-- album id when has_album is 1 and the track id when it is 0, so no id can
-- stand in for "no album".
--
-- The lists read the rows grouped by artist or genre, so that comes first in
-- the key and the rows arrive grouped without a sort; the unit index serves the
-- recompute of a whole unit when a track is deleted.
--
-- Each trigger recounts the rows it may have changed from the base tables:
-- it deletes and inserts them again, or, where a count cannot drop to zero (a
-- credit or genre added), writes the recount in place. Whatever order triggers
-- and cascades fire in, the last recount of a unit reads the rows as they then
-- are.

-- artist_credit_sums: per unit and credited artist, the distinct available
-- tracks of the unit that credit the artist (a track credited twice to one
-- artist counts once). An artist's track count is the sum over its rows, its
-- album count the number of distinct albums among them.
CREATE TABLE artist_credit_sums (
    library_id INTEGER NOT NULL,
    has_album INTEGER NOT NULL,
    group_id INTEGER NOT NULL,
    artist_id INTEGER NOT NULL,
    track_count INTEGER NOT NULL,
    PRIMARY KEY (artist_id, has_album, group_id, library_id)
) WITHOUT ROWID;
CREATE INDEX idx_artist_credit_sums_unit ON artist_credit_sums (library_id, has_album, group_id);

-- genre_track_sums: per unit and genre, the available tracks of the unit that
-- hold the genre (a track holds a genre at most once).
CREATE TABLE genre_track_sums (
    library_id INTEGER NOT NULL,
    has_album INTEGER NOT NULL,
    group_id INTEGER NOT NULL,
    genre_id INTEGER NOT NULL,
    track_count INTEGER NOT NULL,
    PRIMARY KEY (genre_id, library_id, has_album, group_id)
) WITHOUT ROWID;
CREATE INDEX idx_genre_track_sums_unit ON genre_track_sums (library_id, has_album, group_id);

INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id), ta.artist_id, COUNT(DISTINCT t.id)
FROM track t
JOIN track_artist ta ON ta.track_id = t.id
WHERE t.is_available = 1
GROUP BY 1, 2, 3, 4;

INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id), tg.genre_id, COUNT(*)
FROM track t
JOIN track_genre tg ON tg.track_id = t.id
WHERE t.is_available = 1
GROUP BY 1, 2, 3, 4;

-- artist_credit_totals: per artist, over every library, the sums of its unit
-- rows: the tracks added up, and its distinct albums (an album whose tracks lie
-- in two libraries has a unit row in each and counts once). The whole list
-- reads one row per artist instead of adding up the units on every call.
-- Kept by adding and taking away each unit row as it is inserted, recounted in
-- place or deleted (a unit row's key never changes).
CREATE TABLE artist_credit_totals (
    artist_id INTEGER NOT NULL PRIMARY KEY,
    track_count INTEGER NOT NULL,
    album_count INTEGER NOT NULL
) WITHOUT ROWID;

INSERT INTO artist_credit_totals (artist_id, track_count, album_count)
SELECT artist_id, SUM(track_count), COUNT(DISTINCT CASE WHEN has_album = 1 THEN group_id END)
FROM artist_credit_sums
GROUP BY artist_id;

-- A unit row's album counts for the artist only when no other library's unit
-- row holds the same album (the row itself is already in the table on insert,
-- and already gone on delete).
CREATE TRIGGER artist_credit_totals_add AFTER INSERT ON artist_credit_sums
BEGIN
    INSERT INTO artist_credit_totals (artist_id, track_count, album_count)
    VALUES (new.artist_id, new.track_count,
            new.has_album = 1 AND NOT EXISTS (
                SELECT 1 FROM artist_credit_sums s
                WHERE s.artist_id = new.artist_id AND s.has_album = 1 AND s.group_id = new.group_id
                  AND s.library_id <> new.library_id))
    ON CONFLICT (artist_id) DO UPDATE SET track_count = track_count + excluded.track_count,
                                          album_count = album_count + excluded.album_count;
END;

CREATE TRIGGER artist_credit_totals_recount AFTER UPDATE OF track_count ON artist_credit_sums
BEGIN
    UPDATE artist_credit_totals
    SET track_count = track_count + new.track_count - old.track_count
    WHERE artist_id = new.artist_id;
END;

CREATE TRIGGER artist_credit_totals_remove AFTER DELETE ON artist_credit_sums
BEGIN
    UPDATE artist_credit_totals
    SET track_count = track_count - old.track_count,
        album_count = album_count - (old.has_album = 1 AND NOT EXISTS (
            SELECT 1 FROM artist_credit_sums s
            WHERE s.artist_id = old.artist_id AND s.has_album = 1 AND s.group_id = old.group_id))
    WHERE artist_id = old.artist_id;
    -- Every unit row counts at least one track, so no tracks means no rows left.
    DELETE FROM artist_credit_totals WHERE artist_id = old.artist_id AND track_count = 0;
END;

-- The recount of one unit for a set of artists (or genres) is written out in
-- the triggers below, in three statements: drop the unit's rows, then sum the
-- album unit or the lone track. CROSS JOIN keeps the unit's few tracks as the
-- outer loop, so the credits are probed per track instead of walking every
-- credit of the artist.

-- A new track: its credits and genres normally follow it, but rows written
-- before it (foreign keys off) count from the moment it exists.
CREATE TRIGGER artist_credit_sums_track_insert AFTER INSERT ON track
WHEN EXISTS (SELECT 1 FROM track_artist WHERE track_id = new.id)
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

CREATE TRIGGER genre_track_sums_track_insert AFTER INSERT ON track
WHEN EXISTS (SELECT 1 FROM track_genre WHERE track_id = new.id)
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

-- A track that moves between units or changes availability: its artists and
-- genres are recomputed in the unit it left and in the unit it joined (the
-- same one when only the availability changed). Clearing the album of tracks
-- whose album row is deleted runs through here too. A rescan writes every
-- column back, mostly unchanged: those updates are passed over.
CREATE TRIGGER artist_credit_sums_track_update AFTER UPDATE OF library_id, album_id, is_available ON track
WHEN (old.library_id IS NOT new.library_id OR old.album_id IS NOT new.album_id
      OR old.is_available IS NOT new.is_available)
     AND EXISTS (SELECT 1 FROM track_artist WHERE track_id = new.id)
BEGIN
    DELETE FROM artist_credit_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id)
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT old.library_id, 1, old.album_id, ta.artist_id, COUNT(DISTINCT t.id)
    FROM track t CROSS JOIN track_artist ta ON ta.track_id = t.id
    WHERE old.album_id IS NOT NULL AND t.album_id = old.album_id AND t.library_id = old.library_id
      AND t.is_available = 1
      AND ta.artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id)
    GROUP BY ta.artist_id;
    -- A track without an album was its own unit; that unit now lives under the
    -- new values only, so the old one stays empty.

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

CREATE TRIGGER genre_track_sums_track_update AFTER UPDATE OF library_id, album_id, is_available ON track
WHEN (old.library_id IS NOT new.library_id OR old.album_id IS NOT new.album_id
      OR old.is_available IS NOT new.is_available)
     AND EXISTS (SELECT 1 FROM track_genre WHERE track_id = new.id)
BEGIN
    DELETE FROM genre_track_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id)
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT old.library_id, 1, old.album_id, tg.genre_id, COUNT(*)
    FROM track t CROSS JOIN track_genre tg ON tg.track_id = t.id
    WHERE old.album_id IS NOT NULL AND t.album_id = old.album_id AND t.library_id = old.library_id
      AND t.is_available = 1
      AND tg.genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id)
    GROUP BY tg.genre_id;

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

-- A deleted track: its credits and genres may already be deleted by cascade
-- when this runs, so which artists and genres it counted for may no longer be
-- known; the whole unit it belonged to is recomputed instead.
CREATE TRIGGER artist_credit_sums_track_delete AFTER DELETE ON track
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

CREATE TRIGGER genre_track_sums_track_delete AFTER DELETE ON track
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

-- A credit added: the unit of its track, as the track row now stands, is
-- recounted for the credited artist alone. The new credit makes the count at
-- least one when the track is available (and changes nothing when it is not),
-- so the row is written in place rather than deleted and inserted again: this
-- runs for every credit a scan writes. Each track of the unit counts once
-- however many credits it gives the artist (the credits are only tested for
-- existence). A credit whose track row does not exist yet (foreign keys off)
-- finds no unit; the track's insert trigger counts it.
CREATE TRIGGER artist_credit_sums_credit_insert AFTER INSERT ON track_artist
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

-- A credit removed or moved: the unit of its track is recounted for the artist
-- it left (and the one it joined). A credit whose track row is already gone
-- (deleted by cascade) finds no unit; the track's own delete trigger covers it.
CREATE TRIGGER artist_credit_sums_credit_delete AFTER DELETE ON track_artist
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

CREATE TRIGGER artist_credit_sums_credit_update AFTER UPDATE OF track_id, artist_id ON track_artist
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

    DELETE FROM artist_credit_sums
    WHERE artist_id = new.artist_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = new.track_id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, 1, u.album_id, new.artist_id, COUNT(*)
    FROM track u
    CROSS JOIN track t ON t.album_id = u.album_id AND t.library_id = u.library_id AND t.is_available = 1
    WHERE u.id = new.track_id AND u.album_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM track_artist ta WHERE ta.track_id = t.id AND ta.artist_id = new.artist_id)
    HAVING COUNT(*) > 0;
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, 0, u.id, new.artist_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.album_id IS NULL AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM track_artist ta WHERE ta.track_id = u.id AND ta.artist_id = new.artist_id);
END;

-- A genre given to or taken from a track, the same way.
CREATE TRIGGER genre_track_sums_genre_insert AFTER INSERT ON track_genre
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

CREATE TRIGGER genre_track_sums_genre_delete AFTER DELETE ON track_genre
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

CREATE TRIGGER genre_track_sums_genre_update AFTER UPDATE OF track_id, genre_id ON track_genre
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

    DELETE FROM genre_track_sums
    WHERE genre_id = new.genre_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = new.track_id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, 1, u.album_id, new.genre_id, COUNT(*)
    FROM track u
    CROSS JOIN track t ON t.album_id = u.album_id AND t.library_id = u.library_id AND t.is_available = 1
    WHERE u.id = new.track_id AND u.album_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = t.id AND tg.genre_id = new.genre_id)
    HAVING COUNT(*) > 0;
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, 0, u.id, new.genre_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.album_id IS NULL AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = u.id AND tg.genre_id = new.genre_id);
END;
