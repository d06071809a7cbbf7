-- The album, credit and genre sums are kept by adding and taking away each
-- track's share, instead of counting its album (or unit) again. A recount
-- visited every track of the album on every write of one of them, so an album
-- of N tracks cost N * N to scan, mark unavailable or remove: a compilation, an
-- audiobook or a folder of copies of 20,000 tracks took minutes. Every table
-- keeps the values the recount gave; the write of one track now visits a few
-- rows of each sums table whatever the size of its album, artist or genre.
--
-- Counts and durations go up and down by one track. A maximum or minimum only
-- grows with a track that comes; when a track that leaves held the extreme (its
-- value equals it), the group's new extreme is read from the tracks through an
-- index led by the group, which finds it in one seek.
--
-- The writer that defers the sums of the tracks it inserts (index_deferral)
-- still lists those tracks, and the share of a listed track is added once, by
-- the catch-up, as the track then stands: the triggers here count no share in
-- or out for a listed track. While tracks are listed, an album's extreme may
-- already stand at a listed track's value (a seek reads every available track),
-- but never above the best of the album's available tracks; so the extremes
-- are also looked for again when a listed track leaves or changes, and the
-- catch-up takes the better of the stored extreme and the listed tracks'. Once
-- no track is listed, every extreme is the album's own.
--
-- As before, no statement here can meet a conflict: a row is updated first and
-- inserted only when it does not exist (a conflict clause of the statement
-- that fired a trigger would override the trigger's own). Once the triggers of
-- a row have run, the sums equal a count of the rows as they then stand, in
-- whatever order those triggers, the rows of one statement and the cascades
-- fire.

-- The extremes of an album's available tracks, each found in one seek.
CREATE INDEX idx_track_album_bit_depth ON track (album_id, library_id, bit_depth) WHERE is_available = 1;
CREATE INDEX idx_track_album_sample_rate ON track (album_id, library_id, sample_rate) WHERE is_available = 1;
CREATE INDEX idx_track_album_added ON track (album_id, library_id, added_at) WHERE is_available = 1;

-- album_track_sums ------------------------------------------------------------

DROP TRIGGER album_track_sums_insert;
CREATE TRIGGER album_track_sums_insert AFTER INSERT ON track
WHEN new.is_available = 1 AND new.album_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM index_deferral)
BEGIN
    UPDATE album_track_sums
    SET track_count = track_count + 1,
        total_duration_ms = total_duration_ms + COALESCE(new.duration_ms, 0),
        max_bit_depth = COALESCE(MAX(max_bit_depth, new.bit_depth), max_bit_depth, new.bit_depth),
        max_sample_rate = COALESCE(MAX(max_sample_rate, new.sample_rate), max_sample_rate, new.sample_rate),
        added_at = MIN(added_at, new.added_at)
    WHERE album_id = new.album_id AND library_id = new.library_id;
    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT new.album_id, new.library_id, 1, COALESCE(new.duration_ms, 0), new.bit_depth, new.sample_rate,
           new.added_at
    WHERE NOT EXISTS (SELECT 1 FROM album_track_sums WHERE album_id = new.album_id AND library_id = new.library_id);
END;

-- A track of a library being deleted is skipped: the library's own trigger
-- drops its sums.
DROP TRIGGER album_track_sums_delete;
CREATE TRIGGER album_track_sums_delete AFTER DELETE ON track
WHEN old.is_available = 1 AND old.album_id IS NOT NULL
     AND EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
BEGIN
    DELETE FROM album_track_sums
    WHERE album_id = old.album_id AND library_id = old.library_id AND track_count <= 1
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.id);
    UPDATE album_track_sums
    SET track_count = track_count - 1, total_duration_ms = total_duration_ms - COALESCE(old.duration_ms, 0)
    WHERE album_id = old.album_id AND library_id = old.library_id
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.id);
    UPDATE album_track_sums
    SET max_bit_depth = CASE WHEN old.bit_depth >= max_bit_depth THEN
            (SELECT MAX(bit_depth) FROM track
             WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1)
            ELSE max_bit_depth END,
        max_sample_rate = CASE WHEN old.sample_rate >= max_sample_rate THEN
            (SELECT MAX(sample_rate) FROM track
             WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1)
            ELSE max_sample_rate END,
        added_at = CASE WHEN old.added_at <= added_at THEN
            (SELECT MIN(added_at) FROM track
             WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1)
            ELSE added_at END
    WHERE album_id = old.album_id AND library_id = old.library_id
      AND (old.bit_depth >= max_bit_depth OR old.sample_rate >= max_sample_rate OR old.added_at <= added_at);
END;

-- An update takes the track out of the group of its old values and puts it into
-- that of its new ones (the same group when only a summed column changed), in
-- two triggers, so that a track that only leaves (marked unavailable) or only
-- comes runs only the half it needs. Each half leaves the sums right for the
-- rows as they stand, whichever runs first.
DROP TRIGGER album_track_sums_update;
CREATE TRIGGER album_track_sums_leave
AFTER UPDATE OF album_id, library_id, is_available, duration_ms, bit_depth, sample_rate, added_at ON track
WHEN old.is_available = 1 AND old.album_id IS NOT NULL
     AND (old.album_id IS NOT new.album_id OR old.library_id IS NOT new.library_id
          OR old.is_available IS NOT new.is_available OR old.duration_ms IS NOT new.duration_ms
          OR old.bit_depth IS NOT new.bit_depth OR old.sample_rate IS NOT new.sample_rate
          OR old.added_at IS NOT new.added_at)
BEGIN
    DELETE FROM album_track_sums
    WHERE album_id = old.album_id AND library_id = old.library_id AND track_count <= 1
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.id);
    UPDATE album_track_sums
    SET track_count = track_count - 1, total_duration_ms = total_duration_ms - COALESCE(old.duration_ms, 0)
    WHERE album_id = old.album_id AND library_id = old.library_id
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.id);
    UPDATE album_track_sums
    SET max_bit_depth = CASE WHEN old.bit_depth >= max_bit_depth THEN
            (SELECT MAX(bit_depth) FROM track
             WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1)
            ELSE max_bit_depth END,
        max_sample_rate = CASE WHEN old.sample_rate >= max_sample_rate THEN
            (SELECT MAX(sample_rate) FROM track
             WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1)
            ELSE max_sample_rate END,
        added_at = CASE WHEN old.added_at <= added_at THEN
            (SELECT MIN(added_at) FROM track
             WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1)
            ELSE added_at END
    WHERE album_id = old.album_id AND library_id = old.library_id
      AND (old.bit_depth >= max_bit_depth OR old.sample_rate >= max_sample_rate OR old.added_at <= added_at);
END;

CREATE TRIGGER album_track_sums_join
AFTER UPDATE OF album_id, library_id, is_available, duration_ms, bit_depth, sample_rate, added_at ON track
WHEN new.is_available = 1 AND new.album_id IS NOT NULL
     AND (old.album_id IS NOT new.album_id OR old.library_id IS NOT new.library_id
          OR old.is_available IS NOT new.is_available OR old.duration_ms IS NOT new.duration_ms
          OR old.bit_depth IS NOT new.bit_depth OR old.sample_rate IS NOT new.sample_rate
          OR old.added_at IS NOT new.added_at)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
BEGIN
    UPDATE album_track_sums
    SET track_count = track_count + 1,
        total_duration_ms = total_duration_ms + COALESCE(new.duration_ms, 0),
        max_bit_depth = COALESCE(MAX(max_bit_depth, new.bit_depth), max_bit_depth, new.bit_depth),
        max_sample_rate = COALESCE(MAX(max_sample_rate, new.sample_rate), max_sample_rate, new.sample_rate),
        added_at = MIN(added_at, new.added_at)
    WHERE album_id = new.album_id AND library_id = new.library_id;
    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT new.album_id, new.library_id, 1, COALESCE(new.duration_ms, 0), new.bit_depth, new.sample_rate,
           new.added_at
    WHERE NOT EXISTS (SELECT 1 FROM album_track_sums WHERE album_id = new.album_id AND library_id = new.library_id);
END;

-- year_album_sums was already kept one track at a time, in one trigger: its
-- two halves are parted the same way, their statements unchanged.
DROP TRIGGER year_album_sums_update;
CREATE TRIGGER year_album_sums_leave AFTER UPDATE OF year, album_id, library_id, is_available ON track
WHEN old.is_available = 1
     AND (old.is_available IS NOT new.is_available OR old.album_id IS NOT new.album_id
          OR old.library_id IS NOT new.library_id OR old.year IS NOT new.year)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
BEGIN
    UPDATE year_album_sums SET track_count = track_count - 1
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id;
    DELETE FROM year_album_sums
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id AND track_count <= 0;
END;

CREATE TRIGGER year_album_sums_join AFTER UPDATE OF year, album_id, library_id, is_available ON track
WHEN new.is_available = 1
     AND (old.is_available IS NOT new.is_available OR old.album_id IS NOT new.album_id
          OR old.library_id IS NOT new.library_id OR old.year IS NOT new.year)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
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

-- artist_credit_sums and genre_track_sums, track side ----------------------------
-- A track counts once in its unit for each distinct artist it credits and for
-- each genre it holds. Its credits and genres are read as they stand, which is
-- what the track counted with: a credit or genre written or removed while the
-- track stands counts itself in or out through its own triggers below.

-- A new track: its credits and genres normally follow it, but rows written
-- before it (foreign keys off) count from the moment it exists.
DROP TRIGGER artist_credit_sums_track_insert;
CREATE TRIGGER artist_credit_sums_track_insert AFTER INSERT ON track
WHEN new.is_available = 1 AND NOT EXISTS (SELECT 1 FROM index_deferral)
     AND EXISTS (SELECT 1 FROM track_artist WHERE track_id = new.id)
BEGIN
    UPDATE artist_credit_sums SET track_count = track_count + 1
    WHERE library_id = new.library_id AND has_album = (new.album_id IS NOT NULL)
      AND group_id = COALESCE(new.album_id, new.id)
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT DISTINCT new.library_id, new.album_id IS NOT NULL, COALESCE(new.album_id, new.id), ta.artist_id, 1
    FROM track_artist ta
    WHERE ta.track_id = new.id
      AND NOT EXISTS (SELECT 1 FROM artist_credit_sums s
                      WHERE s.artist_id = ta.artist_id AND s.has_album = (new.album_id IS NOT NULL)
                        AND s.group_id = COALESCE(new.album_id, new.id) AND s.library_id = new.library_id);
END;

DROP TRIGGER genre_track_sums_track_insert;
CREATE TRIGGER genre_track_sums_track_insert AFTER INSERT ON track
WHEN new.is_available = 1 AND NOT EXISTS (SELECT 1 FROM index_deferral)
     AND EXISTS (SELECT 1 FROM track_genre WHERE track_id = new.id)
BEGIN
    UPDATE genre_track_sums SET track_count = track_count + 1
    WHERE library_id = new.library_id AND has_album = (new.album_id IS NOT NULL)
      AND group_id = COALESCE(new.album_id, new.id)
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT DISTINCT new.library_id, new.album_id IS NOT NULL, COALESCE(new.album_id, new.id), tg.genre_id, 1
    FROM track_genre tg
    WHERE tg.track_id = new.id
      AND NOT EXISTS (SELECT 1 FROM genre_track_sums s
                      WHERE s.genre_id = tg.genre_id AND s.library_id = new.library_id
                        AND s.has_album = (new.album_id IS NOT NULL) AND s.group_id = COALESCE(new.album_id, new.id));
END;

-- A deleted track takes its share out before the row goes: the cascade of the
-- delete removes its credits and genres before any trigger after the delete
-- could read them (and their own triggers pass over a track that is gone).
DROP TRIGGER artist_credit_sums_track_delete;
CREATE TRIGGER artist_credit_sums_track_delete BEFORE DELETE ON track
WHEN old.is_available = 1 AND EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
     AND EXISTS (SELECT 1 FROM track_artist WHERE track_id = old.id)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.id)
BEGIN
    DELETE FROM artist_credit_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id) AND track_count <= 1
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = old.id);
    UPDATE artist_credit_sums SET track_count = track_count - 1
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id)
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = old.id);
END;

DROP TRIGGER genre_track_sums_track_delete;
CREATE TRIGGER genre_track_sums_track_delete BEFORE DELETE ON track
WHEN old.is_available = 1 AND EXISTS (SELECT 1 FROM library WHERE id = old.library_id)
     AND EXISTS (SELECT 1 FROM track_genre WHERE track_id = old.id)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.id)
BEGIN
    DELETE FROM genre_track_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id) AND track_count <= 1
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = old.id);
    UPDATE genre_track_sums SET track_count = track_count - 1
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id)
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = old.id);
END;

-- A track that moves between units or changes availability leaves the unit of
-- its old values and joins that of its new ones, in two triggers as above.
-- Clearing the album of tracks whose album row is deleted runs through here too.
-- A rescan writes every column back, mostly unchanged: those updates are passed
-- over.
DROP TRIGGER artist_credit_sums_track_update;
CREATE TRIGGER artist_credit_sums_track_leave AFTER UPDATE OF library_id, album_id, is_available ON track
WHEN old.is_available = 1
     AND (old.library_id IS NOT new.library_id OR old.album_id IS NOT new.album_id
          OR old.is_available IS NOT new.is_available)
     AND EXISTS (SELECT 1 FROM track_artist WHERE track_id = new.id)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
BEGIN
    DELETE FROM artist_credit_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id) AND track_count <= 1
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id);
    UPDATE artist_credit_sums SET track_count = track_count - 1
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id)
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id);
END;

CREATE TRIGGER artist_credit_sums_track_join AFTER UPDATE OF library_id, album_id, is_available ON track
WHEN new.is_available = 1
     AND (old.library_id IS NOT new.library_id OR old.album_id IS NOT new.album_id
          OR old.is_available IS NOT new.is_available)
     AND EXISTS (SELECT 1 FROM track_artist WHERE track_id = new.id)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
BEGIN
    UPDATE artist_credit_sums SET track_count = track_count + 1
    WHERE library_id = new.library_id AND has_album = (new.album_id IS NOT NULL)
      AND group_id = COALESCE(new.album_id, new.id)
      AND artist_id IN (SELECT artist_id FROM track_artist WHERE track_id = new.id);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT DISTINCT new.library_id, new.album_id IS NOT NULL, COALESCE(new.album_id, new.id), ta.artist_id, 1
    FROM track_artist ta
    WHERE ta.track_id = new.id
      AND NOT EXISTS (SELECT 1 FROM artist_credit_sums s
                      WHERE s.artist_id = ta.artist_id AND s.has_album = (new.album_id IS NOT NULL)
                        AND s.group_id = COALESCE(new.album_id, new.id) AND s.library_id = new.library_id);
END;

DROP TRIGGER genre_track_sums_track_update;
CREATE TRIGGER genre_track_sums_track_leave AFTER UPDATE OF library_id, album_id, is_available ON track
WHEN old.is_available = 1
     AND (old.library_id IS NOT new.library_id OR old.album_id IS NOT new.album_id
          OR old.is_available IS NOT new.is_available)
     AND EXISTS (SELECT 1 FROM track_genre WHERE track_id = new.id)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
BEGIN
    DELETE FROM genre_track_sums
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id) AND track_count <= 1
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id);
    UPDATE genre_track_sums SET track_count = track_count - 1
    WHERE library_id = old.library_id AND has_album = (old.album_id IS NOT NULL)
      AND group_id = COALESCE(old.album_id, old.id)
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id);
END;

CREATE TRIGGER genre_track_sums_track_join AFTER UPDATE OF library_id, album_id, is_available ON track
WHEN new.is_available = 1
     AND (old.library_id IS NOT new.library_id OR old.album_id IS NOT new.album_id
          OR old.is_available IS NOT new.is_available)
     AND EXISTS (SELECT 1 FROM track_genre WHERE track_id = new.id)
     AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.id)
BEGIN
    UPDATE genre_track_sums SET track_count = track_count + 1
    WHERE library_id = new.library_id AND has_album = (new.album_id IS NOT NULL)
      AND group_id = COALESCE(new.album_id, new.id)
      AND genre_id IN (SELECT genre_id FROM track_genre WHERE track_id = new.id);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT DISTINCT new.library_id, new.album_id IS NOT NULL, COALESCE(new.album_id, new.id), tg.genre_id, 1
    FROM track_genre tg
    WHERE tg.track_id = new.id
      AND NOT EXISTS (SELECT 1 FROM genre_track_sums s
                      WHERE s.genre_id = tg.genre_id AND s.library_id = new.library_id
                        AND s.has_album = (new.album_id IS NOT NULL) AND s.group_id = COALESCE(new.album_id, new.id));
END;

-- artist_credit_sums and genre_track_sums, credit and genre side -----------------
-- A credit counts its track in for its artist when it is the track's first
-- credit of that artist, and out when it was the last; a genre row likewise.
-- Only an available track that stands, in a library that stands and is not
-- listed, counts: a credit whose track row does not exist yet (foreign keys
-- off) is counted by the track's insert trigger, one whose track is already
-- gone (deleted by cascade) was counted out by the track's delete trigger.

DROP TRIGGER artist_credit_sums_credit_insert;
CREATE TRIGGER artist_credit_sums_credit_insert AFTER INSERT ON track_artist
WHEN NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
     AND NOT EXISTS (SELECT 1 FROM track_artist
                     WHERE track_id = new.track_id AND artist_id = new.artist_id AND rowid <> new.rowid)
BEGIN
    UPDATE artist_credit_sums SET track_count = track_count + 1
    WHERE artist_id = new.artist_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track
           WHERE id = new.track_id AND is_available = 1);
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, u.album_id IS NOT NULL, COALESCE(u.album_id, u.id), new.artist_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.is_available = 1
      AND NOT EXISTS (SELECT 1 FROM artist_credit_sums s
                      WHERE s.artist_id = new.artist_id AND s.has_album = (u.album_id IS NOT NULL)
                        AND s.group_id = COALESCE(u.album_id, u.id) AND s.library_id = u.library_id);
END;

DROP TRIGGER artist_credit_sums_credit_delete;
CREATE TRIGGER artist_credit_sums_credit_delete AFTER DELETE ON track_artist
WHEN NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.track_id)
     AND NOT EXISTS (SELECT 1 FROM track_artist WHERE track_id = old.track_id AND artist_id = old.artist_id)
     AND EXISTS (SELECT 1 FROM track t
                 WHERE t.id = old.track_id AND t.is_available = 1
                   AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id))
BEGIN
    DELETE FROM artist_credit_sums
    WHERE artist_id = old.artist_id AND track_count <= 1
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = old.track_id);
    UPDATE artist_credit_sums SET track_count = track_count - 1
    WHERE artist_id = old.artist_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = old.track_id);
END;

-- A credit that moves: its old track and artist count out unless another credit
-- still joins them, and the new ones count in unless another credit already
-- did (or the credit joined them before: a column written back unchanged).
DROP TRIGGER artist_credit_sums_credit_update;
CREATE TRIGGER artist_credit_sums_credit_update AFTER UPDATE OF track_id, artist_id ON track_artist
WHEN old.track_id IS NOT new.track_id OR old.artist_id IS NOT new.artist_id
BEGIN
    DELETE FROM artist_credit_sums
    WHERE artist_id = old.artist_id AND track_count <= 1
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_artist WHERE track_id = old.track_id AND artist_id = old.artist_id)
      AND (library_id, has_album, group_id) =
          (SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id) FROM track t
           WHERE t.id = old.track_id AND t.is_available = 1
             AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id));
    UPDATE artist_credit_sums SET track_count = track_count - 1
    WHERE artist_id = old.artist_id
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_artist WHERE track_id = old.track_id AND artist_id = old.artist_id)
      AND (library_id, has_album, group_id) =
          (SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id) FROM track t
           WHERE t.id = old.track_id AND t.is_available = 1
             AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id));

    UPDATE artist_credit_sums SET track_count = track_count + 1
    WHERE artist_id = new.artist_id
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_artist
                      WHERE track_id = new.track_id AND artist_id = new.artist_id AND rowid <> new.rowid)
      AND (library_id, has_album, group_id) =
          (SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id) FROM track t
           WHERE t.id = new.track_id AND t.is_available = 1
             AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id));
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT u.library_id, u.album_id IS NOT NULL, COALESCE(u.album_id, u.id), new.artist_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM library WHERE id = u.library_id)
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_artist
                      WHERE track_id = new.track_id AND artist_id = new.artist_id AND rowid <> new.rowid)
      AND NOT EXISTS (SELECT 1 FROM artist_credit_sums s
                      WHERE s.artist_id = new.artist_id AND s.has_album = (u.album_id IS NOT NULL)
                        AND s.group_id = COALESCE(u.album_id, u.id) AND s.library_id = u.library_id);
END;

-- A track holds a genre at most once, but a genre row that moves is still
-- counted as a credit is, so one written back unchanged changes nothing.
DROP TRIGGER genre_track_sums_genre_insert;
CREATE TRIGGER genre_track_sums_genre_insert AFTER INSERT ON track_genre
WHEN NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
     AND NOT EXISTS (SELECT 1 FROM track_genre
                     WHERE track_id = new.track_id AND genre_id = new.genre_id AND rowid <> new.rowid)
BEGIN
    UPDATE genre_track_sums SET track_count = track_count + 1
    WHERE genre_id = new.genre_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track
           WHERE id = new.track_id AND is_available = 1);
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, u.album_id IS NOT NULL, COALESCE(u.album_id, u.id), new.genre_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.is_available = 1
      AND NOT EXISTS (SELECT 1 FROM genre_track_sums s
                      WHERE s.genre_id = new.genre_id AND s.library_id = u.library_id
                        AND s.has_album = (u.album_id IS NOT NULL) AND s.group_id = COALESCE(u.album_id, u.id));
END;

DROP TRIGGER genre_track_sums_genre_delete;
CREATE TRIGGER genre_track_sums_genre_delete AFTER DELETE ON track_genre
WHEN NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.track_id)
     AND NOT EXISTS (SELECT 1 FROM track_genre WHERE track_id = old.track_id AND genre_id = old.genre_id)
     AND EXISTS (SELECT 1 FROM track t
                 WHERE t.id = old.track_id AND t.is_available = 1
                   AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id))
BEGIN
    DELETE FROM genre_track_sums
    WHERE genre_id = old.genre_id AND track_count <= 1
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = old.track_id);
    UPDATE genre_track_sums SET track_count = track_count - 1
    WHERE genre_id = old.genre_id
      AND (library_id, has_album, group_id) =
          (SELECT library_id, album_id IS NOT NULL, COALESCE(album_id, id) FROM track WHERE id = old.track_id);
END;

DROP TRIGGER genre_track_sums_genre_update;
CREATE TRIGGER genre_track_sums_genre_update AFTER UPDATE OF track_id, genre_id ON track_genre
WHEN old.track_id IS NOT new.track_id OR old.genre_id IS NOT new.genre_id
BEGIN
    DELETE FROM genre_track_sums
    WHERE genre_id = old.genre_id AND track_count <= 1
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_genre WHERE track_id = old.track_id AND genre_id = old.genre_id)
      AND (library_id, has_album, group_id) =
          (SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id) FROM track t
           WHERE t.id = old.track_id AND t.is_available = 1
             AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id));
    UPDATE genre_track_sums SET track_count = track_count - 1
    WHERE genre_id = old.genre_id
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = old.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_genre WHERE track_id = old.track_id AND genre_id = old.genre_id)
      AND (library_id, has_album, group_id) =
          (SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id) FROM track t
           WHERE t.id = old.track_id AND t.is_available = 1
             AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id));

    UPDATE genre_track_sums SET track_count = track_count + 1
    WHERE genre_id = new.genre_id
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_genre
                      WHERE track_id = new.track_id AND genre_id = new.genre_id AND rowid <> new.rowid)
      AND (library_id, has_album, group_id) =
          (SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id) FROM track t
           WHERE t.id = new.track_id AND t.is_available = 1
             AND EXISTS (SELECT 1 FROM library WHERE id = t.library_id));
    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT u.library_id, u.album_id IS NOT NULL, COALESCE(u.album_id, u.id), new.genre_id, 1
    FROM track u
    WHERE u.id = new.track_id AND u.is_available = 1
      AND EXISTS (SELECT 1 FROM library WHERE id = u.library_id)
      AND NOT EXISTS (SELECT 1 FROM index_deferred_track WHERE track_id = new.track_id)
      AND NOT EXISTS (SELECT 1 FROM track_genre
                      WHERE track_id = new.track_id AND genre_id = new.genre_id AND rowid <> new.rowid)
      AND NOT EXISTS (SELECT 1 FROM genre_track_sums s
                      WHERE s.genre_id = new.genre_id AND s.library_id = u.library_id
                        AND s.has_album = (u.album_id IS NOT NULL) AND s.group_id = COALESCE(u.album_id, u.id));
END;

-- The catch-up --------------------------------------------------------------------
-- The share of every listed track, as it now stands, is added to the sums of
-- its groups in one statement per table. The search index and the year counts
-- are caught up as before. CROSS JOIN keeps the list (a batch) as the outer
-- loop, so no statement walks more than the listed tracks and their rows.
DROP TRIGGER index_deferral_catch_up;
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

    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT t.album_id, t.library_id, COUNT(*), COALESCE(SUM(t.duration_ms), 0), MAX(t.bit_depth),
           MAX(t.sample_rate), MIN(t.added_at)
    FROM index_deferred_track d CROSS JOIN track t ON t.id = d.track_id
    WHERE t.is_available = 1 AND t.album_id IS NOT NULL
    GROUP BY t.album_id, t.library_id
    ON CONFLICT (album_id, library_id) DO UPDATE SET
        track_count = track_count + excluded.track_count,
        total_duration_ms = total_duration_ms + excluded.total_duration_ms,
        max_bit_depth = COALESCE(MAX(max_bit_depth, excluded.max_bit_depth), max_bit_depth, excluded.max_bit_depth),
        max_sample_rate = COALESCE(MAX(max_sample_rate, excluded.max_sample_rate), max_sample_rate,
                                   excluded.max_sample_rate),
        added_at = MIN(added_at, excluded.added_at);

    INSERT INTO year_album_sums (year_key, album_key, library_id, track_count)
    SELECT CASE WHEN t.year BETWEEN 1 AND 9999 THEN t.year ELSE 0 END, COALESCE(t.album_id, ''), t.library_id,
           COUNT(*)
    FROM index_deferred_track d CROSS JOIN track t ON t.id = d.track_id
    WHERE t.is_available = 1
    GROUP BY 1, 2, 3
    ON CONFLICT (year_key, album_key, library_id) DO UPDATE SET track_count = track_count + excluded.track_count;

    -- The artist totals follow each unit row through their own triggers.
    INSERT INTO artist_credit_sums (library_id, has_album, group_id, artist_id, track_count)
    SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id), ta.artist_id, COUNT(DISTINCT t.id)
    FROM index_deferred_track d
    CROSS JOIN track t ON t.id = d.track_id
    CROSS JOIN track_artist ta ON ta.track_id = t.id
    WHERE t.is_available = 1
    GROUP BY 1, 2, 3, 4
    ON CONFLICT (artist_id, has_album, group_id, library_id) DO UPDATE SET
        track_count = track_count + excluded.track_count;

    INSERT INTO genre_track_sums (library_id, has_album, group_id, genre_id, track_count)
    SELECT t.library_id, t.album_id IS NOT NULL, COALESCE(t.album_id, t.id), tg.genre_id, COUNT(*)
    FROM index_deferred_track d
    CROSS JOIN track t ON t.id = d.track_id
    CROSS JOIN track_genre tg ON tg.track_id = t.id
    WHERE t.is_available = 1
    GROUP BY 1, 2, 3, 4
    ON CONFLICT (genre_id, library_id, has_album, group_id) DO UPDATE SET
        track_count = track_count + excluded.track_count;

    DELETE FROM index_deferred_track;
END;
