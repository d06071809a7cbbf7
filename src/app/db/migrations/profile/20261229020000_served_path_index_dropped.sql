-- The served tracks below a folder are found through the unique index on the
-- path alone. The library-and-path index held the same paths in the same order
-- for every served track, so each added track wrote both, and a scan's commits
-- rewrote a second path tree at random places: about a tenth of the pages a
-- first scan logs. The folder listing gained nothing from it, since SQLite
-- still reads each track's row to test the served filter.
DROP INDEX IF EXISTS idx_track_library_served_path;
