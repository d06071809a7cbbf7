-- Podcast channels and their episodes. AUTOINCREMENT so that an id is never
-- given out twice: a refresh or download still running for an unsubscribed
-- channel then writes to nothing rather than to the next channel followed.
-- Address columns are nullable because an exported archive blanks them;
-- feed_key and item_key survive, so subscribing again finds the old rows.
CREATE TABLE podcast_channel (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    feed_key TEXT NOT NULL UNIQUE,
    feed_url TEXT,
    title TEXT NOT NULL,
    description TEXT,
    author TEXT,
    language TEXT,
    site_url TEXT,
    image_url TEXT,
    artwork_hash TEXT,
    etag TEXT,
    last_modified TEXT,
    last_refreshed_at INTEGER,
    last_error TEXT,
    playback_speed REAL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);

-- transcript_cache comes last: it may be megabytes and no list reads it.
CREATE TABLE podcast_episode (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    channel_id INTEGER NOT NULL
        REFERENCES podcast_channel (id) ON DELETE CASCADE,
    item_key TEXT NOT NULL,
    enclosure_url TEXT,
    enclosure_type TEXT,
    enclosure_length INTEGER,
    title TEXT NOT NULL,
    description TEXT,
    published_at INTEGER,
    duration_ms INTEGER,
    season INTEGER,
    episode_number INTEGER,
    first_seen_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    deleted_at INTEGER,
    position_ms INTEGER NOT NULL DEFAULT 0,
    played_at INTEGER,
    last_opened_at INTEGER,
    download_file TEXT,
    download_size INTEGER,
    downloaded_at INTEGER,
    chapters_url TEXT,
    inline_chapters TEXT,
    transcripts TEXT,
    chapters_checked_at INTEGER,
    chapters_cache TEXT,
    transcript_checked_at INTEGER,
    transcript_kind TEXT,
    transcript_cache TEXT,
    UNIQUE (channel_id, item_key)
);

CREATE INDEX idx_podcast_episode_channel_published
    ON podcast_episode (channel_id, published_at DESC);
