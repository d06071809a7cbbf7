-- Sums of the available tracks that the album and year lists read, kept by
-- triggers on track so that every writer (the scanner, availability changes,
-- folder and library removal through their cascades, album merges, the
-- SET NULL of a deleted album) keeps them right without code of its own.
-- Summing 100,000 track rows on every list was most of those lists' time.
--
-- A table that rebuilds track (create a copy, copy the rows, drop, rename)
-- drops these triggers with it: such a migration must create them again.

-- Per album and library: what the album lists show of an album's available
-- tracks. A group without available tracks has no row.
CREATE TABLE album_track_sums (
    album_id INTEGER NOT NULL,
    library_id INTEGER NOT NULL,
    track_count INTEGER NOT NULL,
    total_duration_ms INTEGER NOT NULL,
    max_bit_depth INTEGER,
    max_sample_rate INTEGER,
    added_at INTEGER NOT NULL,  -- the first time a track of the group was added
    PRIMARY KEY (album_id, library_id)
) WITHOUT ROWID;

INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                              max_sample_rate, added_at)
SELECT album_id, library_id, COUNT(*), COALESCE(SUM(duration_ms), 0), MAX(bit_depth), MAX(sample_rate),
       MIN(added_at)
FROM track
WHERE is_available = 1 AND album_id IS NOT NULL
GROUP BY album_id, library_id;

-- An album group is recomputed from its tracks (a few entries of the
-- available-album index) rather than adjusted: a maximum or a minimum cannot be
-- taken back when a track leaves, and a recomputed group is right whatever
-- order the row triggers of one statement fire in. Recomputing a group that
-- has no counted track (an album id of NULL, an unavailable track) changes
-- nothing.
CREATE TRIGGER album_track_sums_insert AFTER INSERT ON track
WHEN new.is_available = 1 AND new.album_id IS NOT NULL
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

CREATE TRIGGER album_track_sums_delete AFTER DELETE ON track
WHEN old.is_available = 1 AND old.album_id IS NOT NULL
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

-- A rescan rewrites every column of a track it finds changed: the WHEN skips
-- the rows whose summed columns stayed as they were.
CREATE TRIGGER album_track_sums_update
AFTER UPDATE OF album_id, library_id, is_available, duration_ms, bit_depth, sample_rate, added_at ON track
WHEN old.album_id IS NOT new.album_id OR old.library_id IS NOT new.library_id
     OR old.is_available IS NOT new.is_available OR old.duration_ms IS NOT new.duration_ms
     OR old.bit_depth IS NOT new.bit_depth OR old.sample_rate IS NOT new.sample_rate
     OR old.added_at IS NOT new.added_at
BEGIN
    DELETE FROM album_track_sums WHERE album_id = old.album_id AND library_id = old.library_id;
    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT old.album_id, old.library_id, COUNT(*), COALESCE(SUM(duration_ms), 0), MAX(bit_depth),
           MAX(sample_rate), MIN(added_at)
    FROM track
    WHERE album_id = old.album_id AND library_id = old.library_id AND is_available = 1
    HAVING COUNT(*) > 0;
    DELETE FROM album_track_sums WHERE album_id = new.album_id AND library_id = new.library_id;
    INSERT INTO album_track_sums (album_id, library_id, track_count, total_duration_ms, max_bit_depth,
                                  max_sample_rate, added_at)
    SELECT new.album_id, new.library_id, COUNT(*), COALESCE(SUM(duration_ms), 0), MAX(bit_depth),
           MAX(sample_rate), MIN(added_at)
    FROM track
    WHERE album_id = new.album_id AND library_id = new.library_id AND is_available = 1
    HAVING COUNT(*) > 0;
END;

-- Per release year, album and library: the number of available tracks. A year
-- counts from 1 to 9999; year_key 0 holds the tracks without a usable year.
-- album_key '' holds the tracks without an album (a text never equals a row
-- id). A group without available tracks has no row.
CREATE TABLE year_album_sums (
    year_key NOT NULL,
    album_key NOT NULL,
    library_id INTEGER NOT NULL,
    track_count INTEGER NOT NULL,
    PRIMARY KEY (year_key, album_key, library_id)
) WITHOUT ROWID;

INSERT INTO year_album_sums (year_key, album_key, library_id, track_count)
SELECT CASE WHEN year BETWEEN 1 AND 9999 THEN year ELSE 0 END, COALESCE(album_id, ''), library_id, COUNT(*)
FROM track
WHERE is_available = 1
GROUP BY 1, 2, 3;

-- A year group is counted up and down by one track at a time: the tracks
-- without an album form one group per year and library that may hold most of
-- a library, too many to count again on every write. A count comes out the
-- same whatever order the row triggers fire in. The empty row that a count
-- starts from is made first, so that no statement here can meet a conflict
-- (a conflict clause of the statement that fired the trigger would override
-- the trigger's own).
CREATE TRIGGER year_album_sums_insert AFTER INSERT ON track
WHEN new.is_available = 1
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

CREATE TRIGGER year_album_sums_delete AFTER DELETE ON track
WHEN old.is_available = 1
BEGIN
    UPDATE year_album_sums SET track_count = track_count - 1
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id;
    DELETE FROM year_album_sums
    WHERE year_key = (CASE WHEN old.year BETWEEN 1 AND 9999 THEN old.year ELSE 0 END)
      AND album_key = COALESCE(old.album_id, '') AND library_id = old.library_id AND track_count <= 0;
END;

CREATE TRIGGER year_album_sums_update AFTER UPDATE OF year, album_id, library_id, is_available ON track
WHEN old.is_available IS NOT new.is_available OR old.album_id IS NOT new.album_id
     OR old.library_id IS NOT new.library_id OR old.year IS NOT new.year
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
