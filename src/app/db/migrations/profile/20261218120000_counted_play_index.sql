-- The tracks with a counted play (completed, or at least 15 s listened), in track
-- order: the profile statistics count them from this index alone, without
-- reading every play. Its condition is written as the counting statement writes
-- its filter, so that SQLite sees the index applies.
CREATE INDEX idx_play_event_counted_track ON play_event (track_id)
    WHERE completed = 1 OR listened_ms >= 15000;
