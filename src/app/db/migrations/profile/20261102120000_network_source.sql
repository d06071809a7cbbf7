-- WebDAV and SMB shares read as library folders. Tracks refer to a source
-- only through uuid inside their "lsnet://" locator, so changing a server's
-- address rewrites no track. share is '' for WebDAV so that the unique key
-- compares it (NULLs would never collide).
CREATE TABLE network_source (
    id INTEGER PRIMARY KEY,
    uuid TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL CHECK (kind IN ('webdav', 'smb')),
    name TEXT NOT NULL,
    endpoint TEXT NOT NULL,
    share TEXT NOT NULL DEFAULT '',
    username TEXT,
    secret TEXT,
    allow_plain_http INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    UNIQUE (kind, endpoint, share)
);
