-- Listening history outlives the tracks it names: deleting a track leaves its
-- events with no track and a snapshot of what was played, so a later scan can
-- attach them to the same file again. SQLite cannot change a column's foreign
-- key in place, so the table is rebuilt. No table refers to play_event, so
-- dropping the old table deletes nothing else.
CREATE TABLE play_event_new (
    id INTEGER PRIMARY KEY,
    track_id INTEGER REFERENCES track (id) ON DELETE SET NULL,
    played_at INTEGER NOT NULL,
    listened_ms INTEGER NOT NULL,
    completed INTEGER NOT NULL DEFAULT 0,
    skipped INTEGER NOT NULL DEFAULT 0,
    source_type TEXT,
    source_id INTEGER,
    snapshot_hash TEXT,
    snapshot_path TEXT,
    snapshot_artist TEXT,
    snapshot_title TEXT
);

INSERT INTO play_event_new (id, track_id, played_at, listened_ms, completed, skipped, source_type, source_id,
                            snapshot_hash, snapshot_path, snapshot_artist, snapshot_title)
SELECT p.id, p.track_id, p.played_at, p.listened_ms, p.completed, p.skipped, p.source_type, p.source_id,
       t.file_hash, t.file_path, ar.name, t.title
FROM play_event p
LEFT JOIN track t ON t.id = p.track_id
LEFT JOIN artist ar ON ar.id = t.primary_artist;

DROP TABLE play_event;

ALTER TABLE play_event_new RENAME TO play_event;

CREATE INDEX idx_play_event_time ON play_event (played_at DESC);
CREATE INDEX idx_play_event_track ON play_event (track_id, played_at DESC);
-- Orphaned events, looked up by the snapshot when a scan adds a track.
CREATE INDEX idx_play_event_orphan ON play_event (snapshot_hash, snapshot_path) WHERE track_id IS NULL;
