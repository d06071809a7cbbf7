-- Tags a file carries that the track columns do not model. Keys compare
-- without regard to case, so one field spelled differently by different
-- taggers is one key; the index inherits that collation and serves both the
-- list of keys and the look-up of a key's values across the library.
CREATE TABLE track_tag (
    track_id INTEGER NOT NULL REFERENCES track (id) ON DELETE CASCADE,
    key TEXT NOT NULL COLLATE NOCASE,
    value TEXT NOT NULL,
    PRIMARY KEY (track_id, key)
) WITHOUT ROWID;

CREATE INDEX idx_track_tag_key ON track_tag (key, track_id);
