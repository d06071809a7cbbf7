-- The served tracks of an album in their listed order, and the served tracks of
-- a library below a folder's path: the orders and filters the media server's
-- Browse pages read. Both indexes hold only served tracks (available, not on a
-- network share) and cover what those reads take (the id, and the path below a
-- folder), so a page's order comes from the index alone instead of a read of
-- every track's row and, for an album, a sort. The album index ends in the
-- columns of the order, before the row id that breaks its ties.
CREATE INDEX idx_track_album_served_order
    ON track (album_id, disc_number, track_number, title)
    WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%';

CREATE INDEX idx_track_library_served_path
    ON track (library_id, file_path)
    WHERE is_available = 1 AND file_path NOT LIKE 'lsnet://%';
