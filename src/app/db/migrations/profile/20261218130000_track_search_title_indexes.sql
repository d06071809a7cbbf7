-- Indexes that let the track search by short words find its first tracks in
-- title order without testing every track of the library.
--
-- That search answers tracks in FOLD order of their titles. For titles of
-- printable ASCII alone, FOLD order is the built-in NOCASE order (then the
-- bytes), so an index on the title under NOCASE yields those tracks in nearly
-- the right order, and the search stops after the first matches. The other
-- titles (accents, other scripts, control characters) have an index of their
-- own, which the search reads whole and sorts under FOLD. Each index is partial
-- on a condition that only the search states, so no other statement's plan can
-- change; both hold every column the search tests, so it never reads the track
-- rows to find its matches.
CREATE INDEX idx_track_search_plain_title
    ON track (title COLLATE NOCASE, pinyin, album_id, primary_artist, is_available)
    WHERE title NOT GLOB '*[^ -~]*';

CREATE INDEX idx_track_search_other_title
    ON track (title, pinyin, album_id, primary_artist, is_available, library_id, duration_ms, bit_depth,
              sample_rate, added_at)
    WHERE title GLOB '*[^ -~]*';
