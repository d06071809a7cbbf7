-- The tracks that can give an album its year, in the order the year is taken
-- from them (a missing disc number as disc 1, a missing track number after every
-- numbered one, then the path without regard to letter case, then the row id),
-- with the year itself at the end. Recomputing an album's year then reads one
-- index entry instead of every track row of the album and a sort, so the years
-- pass after each folder scan costs little on a library that did not change.
CREATE INDEX idx_track_album_year_order
    ON track (album_id, COALESCE(disc_number, 1), COALESCE(track_number, 2147483647), file_path COLLATE NOCASE, id,
              year)
    WHERE is_available = 1 AND year IS NOT NULL;
