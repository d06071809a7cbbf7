-- Online artist and album metadata and lyrics are the same for every profile,
-- so they are cached once here instead of in each profile database.

CREATE TABLE deezer_artist (
    deezer_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    picture_url TEXT,
    picture_hash TEXT,
    bio_short TEXT,
    bio_full TEXT,
    fans_count INTEGER,
    albums_count INTEGER,
    tracklist_url TEXT,
    fetched_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);

CREATE INDEX idx_deezer_artist_expires ON deezer_artist (expires_at);

CREATE TABLE deezer_album (
    deezer_id INTEGER NOT NULL PRIMARY KEY,
    title TEXT NOT NULL,
    artist_deezer_id INTEGER,
    release_date TEXT,
    cover_url TEXT,
    cover_hash TEXT,
    tracks_count INTEGER,
    label TEXT,
    fetched_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);

CREATE INDEX idx_deezer_album_expires ON deezer_album (expires_at);

-- Keyed by the audio file's content hash, so one recording is fetched once for
-- all profiles. Empty content is a cached miss.
CREATE TABLE lyrics (
    file_hash TEXT NOT NULL PRIMARY KEY,
    content TEXT NOT NULL,
    format TEXT NOT NULL CHECK (format IN ('plain', 'lrc', 'enhanced_lrc')),
    source TEXT NOT NULL CHECK (source IN ('embedded', 'lrc_file', 'api', 'manual')),
    language TEXT,
    fetched_at INTEGER NOT NULL
);
