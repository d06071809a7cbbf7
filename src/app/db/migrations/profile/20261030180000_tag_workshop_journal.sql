-- Journal of the tag workshop: what each batch wrote into which file, so a
-- batch can be undone. The file rows outlive their tracks because an undo
-- rewrites the file at file_path. status has no CHECK: the journal keeps its
-- own values straight.
CREATE TABLE IF NOT EXISTS tag_workshop_batch (
    id INTEGER PRIMARY KEY,
    created_at INTEGER NOT NULL,
    label TEXT NOT NULL DEFAULT '',
    release_mbid TEXT,
    undone_at INTEGER
);

CREATE TABLE IF NOT EXISTS tag_workshop_file (
    id INTEGER PRIMARY KEY,
    batch_id INTEGER NOT NULL
        REFERENCES tag_workshop_batch (id) ON DELETE CASCADE,
    track_id INTEGER REFERENCES track (id) ON DELETE SET NULL,
    file_path TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    hash_after TEXT,
    error TEXT
);

CREATE INDEX IF NOT EXISTS idx_tag_workshop_file_batch
    ON tag_workshop_file (batch_id);

CREATE TABLE IF NOT EXISTS tag_workshop_field (
    file_id INTEGER NOT NULL
        REFERENCES tag_workshop_file (id) ON DELETE CASCADE,
    field TEXT NOT NULL,
    old_value TEXT,
    new_value TEXT NOT NULL,
    PRIMARY KEY (file_id, field)
);
