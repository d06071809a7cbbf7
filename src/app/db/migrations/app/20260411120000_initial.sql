-- The profile registry and the application-wide settings.

CREATE TABLE profile (
    id INTEGER NOT NULL PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    color_id TEXT NOT NULL DEFAULT 'emerald',
    avatar_hash TEXT,
    data_dir TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    last_used_at INTEGER NOT NULL
);

-- The profile list and the fallback active profile both go newest first.
CREATE INDEX idx_profile_last_used ON profile (last_used_at DESC);

CREATE TABLE app_setting (
    key TEXT NOT NULL PRIMARY KEY,
    value TEXT NOT NULL,
    value_type TEXT NOT NULL CHECK (value_type IN ('string', 'int', 'bool', 'json')),
    updated_at INTEGER NOT NULL
);

INSERT INTO app_setting (key, value, value_type, updated_at) VALUES
    ('ui.language', 'fr', 'string', CAST(strftime('%s', 'now') AS INTEGER) * 1000),
    ('ui.theme', 'system', 'string', CAST(strftime('%s', 'now') AS INTEGER) * 1000),
    ('app.auto_start', 'false', 'bool', CAST(strftime('%s', 'now') AS INTEGER) * 1000),
    ('app.minimize_to_tray', 'true', 'bool', CAST(strftime('%s', 'now') AS INTEGER) * 1000),
    ('app.scan_on_start', 'false', 'bool', CAST(strftime('%s', 'now') AS INTEGER) * 1000);
