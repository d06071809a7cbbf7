-- The enrichment engine's decisions and what it filled from them. Nothing
-- here is written into audio files: the engine fills gaps in the database,
-- and recording what it filled lets an undo remove exactly that.

-- One decision per local album; a pruned album takes its decision along.
CREATE TABLE musicbrainz_album (
    album_id INTEGER PRIMARY KEY REFERENCES album (id) ON DELETE CASCADE,
    status TEXT NOT NULL
        CHECK (status IN ('applied', 'review', 'rejected', 'no_match')),
    score REAL,
    release_mbid TEXT,
    release_group_mbid TEXT,
    release_title TEXT,
    release_artist TEXT,
    release_country TEXT,
    release_track_count INTEGER,
    original_date TEXT,
    original_year INTEGER,
    genres TEXT,
    has_front_cover INTEGER NOT NULL DEFAULT 0,
    filled_year INTEGER NOT NULL DEFAULT 0,
    filled_release_date INTEGER NOT NULL DEFAULT 0,
    filled_cover INTEGER NOT NULL DEFAULT 0,
    matched_at INTEGER NOT NULL
);

CREATE INDEX idx_musicbrainz_album_status ON musicbrainz_album (status);

-- The recording each track was paired with inside its album's match; goes
-- with the album decision.
CREATE TABLE musicbrainz_track (
    track_id INTEGER PRIMARY KEY REFERENCES track (id) ON DELETE CASCADE,
    album_id INTEGER NOT NULL
        REFERENCES musicbrainz_album (album_id) ON DELETE CASCADE,
    recording_mbid TEXT NOT NULL,
    score REAL NOT NULL,
    filled_year INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX idx_musicbrainz_track_album ON musicbrainz_track (album_id);

-- Kept apart from track_genre, which a scan empties and refills from the
-- file, so the engine can tell its own genres from the file's.
CREATE TABLE musicbrainz_filled_genre (
    track_id INTEGER NOT NULL REFERENCES track (id) ON DELETE CASCADE,
    genre_id INTEGER NOT NULL REFERENCES genre (id) ON DELETE CASCADE,
    PRIMARY KEY (track_id, genre_id)
);

-- Credited names, not artist rows. detail is '' rather than NULL where a role
-- has none, so the key compares it.
CREATE TABLE track_credit (
    track_id INTEGER NOT NULL REFERENCES track (id) ON DELETE CASCADE,
    role TEXT NOT NULL,
    name TEXT NOT NULL,
    detail TEXT NOT NULL DEFAULT '',
    artist_mbid TEXT,
    position INTEGER NOT NULL,
    PRIMARY KEY (track_id, role, name, detail)
);

-- Artist decisions are never applied on their own; every match waits for
-- the user.
CREATE TABLE musicbrainz_artist (
    artist_id INTEGER PRIMARY KEY REFERENCES artist (id) ON DELETE CASCADE,
    status TEXT NOT NULL
        CHECK (status IN ('applied', 'review', 'rejected', 'no_match')),
    score REAL,
    artist_mbid TEXT,
    name TEXT,
    disambiguation TEXT,
    kind TEXT,
    country TEXT,
    area TEXT,
    begin_date TEXT,
    end_date TEXT,
    genres TEXT,
    album_evidence INTEGER NOT NULL DEFAULT 0,
    matched_at INTEGER NOT NULL
);

CREATE INDEX idx_musicbrainz_artist_status ON musicbrainz_artist (status);
