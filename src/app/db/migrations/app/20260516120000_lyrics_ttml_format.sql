-- A CHECK cannot be widened in place: rebuild lyrics with "ttml" accepted,
-- keeping every row. Nothing references lyrics yet, so the drop loses nothing.

CREATE TABLE lyrics_new (
    file_hash TEXT NOT NULL PRIMARY KEY,
    content TEXT NOT NULL,
    format TEXT NOT NULL CHECK (format IN ('plain', 'lrc', 'enhanced_lrc', 'ttml')),
    source TEXT NOT NULL CHECK (source IN ('embedded', 'lrc_file', 'api', 'manual')),
    language TEXT,
    fetched_at INTEGER NOT NULL
);

INSERT INTO lyrics_new (file_hash, content, format, source, language, fetched_at)
    SELECT file_hash, content, format, source, language, fetched_at FROM lyrics;

DROP TABLE lyrics;

ALTER TABLE lyrics_new RENAME TO lyrics;
