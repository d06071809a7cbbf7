-- Binding to one companion server and the local projection of the account's
-- user data. Server identifiers are opaque text (a Subsonic-compatible server
-- does not use UUIDs); "local:" identifiers are placeholders for playlists and
-- shares created here that the server has not named yet.

-- The one server this profile talks to; at most one row.
CREATE TABLE remote_binding (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    server_url TEXT NOT NULL,
    flavour TEXT NOT NULL CHECK (flavour IN ('larkspin', 'subsonic')),
    account_id TEXT,
    device_id TEXT,
    username TEXT,
    cursor INTEGER NOT NULL DEFAULT 0 CHECK (cursor >= 0),
    active_library_id TEXT,
    bootstrapped_at INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    CHECK (
        (flavour = 'larkspin' AND account_id IS NOT NULL AND device_id IS NOT NULL)
        OR (flavour = 'subsonic' AND username IS NOT NULL)
    )
);

-- Changes to server data not yet accepted by the server. Not a cache: it
-- survives a reset of the mirror. AUTOINCREMENT keeps the queue order strictly
-- increasing after the queue has drained empty.
CREATE TABLE remote_mutation (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    operation_id TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    attempt_count INTEGER NOT NULL DEFAULT 0 CHECK (attempt_count >= 0),
    last_attempt_at INTEGER,
    last_error TEXT,
    failed_at INTEGER
);

-- The drain scans only rows that have not failed for good.
CREATE INDEX idx_remote_mutation_pending ON remote_mutation (id)
    WHERE failed_at IS NULL;

CREATE TABLE remote_playlist (
    remote_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    comment TEXT,
    is_public INTEGER NOT NULL DEFAULT 0 CHECK (is_public IN (0, 1)),
    created_at INTEGER,
    updated_at INTEGER
);

-- Keyed by position rather than track: a track may stand twice in a playlist.
CREATE TABLE remote_playlist_track (
    playlist_remote_id TEXT NOT NULL
        REFERENCES remote_playlist (remote_id) ON DELETE CASCADE,
    position INTEGER NOT NULL CHECK (position >= 0),
    track_remote_id TEXT NOT NULL,
    PRIMARY KEY (playlist_remote_id, position)
);

CREATE INDEX idx_remote_playlist_track_track
    ON remote_playlist_track (track_remote_id);

-- entity_type is free text: a kind the server adds later is stored and
-- ignored instead of aborting an apply.
CREATE TABLE remote_favorite (
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    starred_at INTEGER NOT NULL,
    PRIMARY KEY (entity_type, entity_id)
);

CREATE TABLE remote_rating (
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (entity_type, entity_id)
);

-- Natural key (track, time): snapshot entries carry no scrobble id while
-- change events do, and both must land on the same row.
CREATE TABLE remote_history (
    track_remote_id TEXT NOT NULL,
    played_at INTEGER NOT NULL,
    submission INTEGER NOT NULL CHECK (submission IN (0, 1)),
    PRIMARY KEY (track_remote_id, played_at)
);

CREATE INDEX idx_remote_history_played_at ON remote_history (played_at DESC);

-- The account's saved play queue; at most one row.
CREATE TABLE remote_queue (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    current_remote_id TEXT,
    position_ms INTEGER NOT NULL DEFAULT 0 CHECK (position_ms >= 0),
    changed_by TEXT,
    updated_at INTEGER NOT NULL
);

CREATE TABLE remote_queue_track (
    position INTEGER PRIMARY KEY CHECK (position >= 0),
    track_remote_id TEXT NOT NULL
);

CREATE TABLE remote_share (
    remote_id TEXT PRIMARY KEY,
    description TEXT,
    expires_at INTEGER,
    visit_count INTEGER NOT NULL DEFAULT 0 CHECK (visit_count >= 0),
    url TEXT,
    created_at INTEGER,
    updated_at INTEGER
);

CREATE TABLE remote_share_track (
    share_remote_id TEXT NOT NULL
        REFERENCES remote_share (remote_id) ON DELETE CASCADE,
    position INTEGER NOT NULL CHECK (position >= 0),
    track_remote_id TEXT NOT NULL,
    PRIMARY KEY (share_remote_id, position)
);
