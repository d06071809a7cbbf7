-- Translations and pronunciations stored beside a lyrics document. From here on
-- lyrics and radio_lyrics are parents: they may only gain columns, since
-- rebuilding them would cascade-delete these rows.

CREATE TABLE lyrics_associated (
    id INTEGER NOT NULL PRIMARY KEY,
    file_hash TEXT NOT NULL REFERENCES lyrics (file_hash) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('translation', 'pronunciation')),
    language TEXT,
    content TEXT NOT NULL,
    format TEXT NOT NULL,
    fetched_at INTEGER NOT NULL
);

-- One document per kind and language; documents without a language share one
-- slot, which a plain unique index would not give (NULLs never conflict).
CREATE UNIQUE INDEX idx_lyrics_associated_slot
    ON lyrics_associated (file_hash, kind, COALESCE(language, ''));

CREATE TABLE radio_lyrics_associated (
    id INTEGER NOT NULL PRIMARY KEY,
    artist_title_key TEXT NOT NULL REFERENCES radio_lyrics (artist_title_key) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('translation', 'pronunciation')),
    language TEXT,
    content TEXT NOT NULL,
    format TEXT NOT NULL,
    fetched_at INTEGER NOT NULL
);

CREATE UNIQUE INDEX idx_radio_lyrics_associated_slot
    ON radio_lyrics_associated (artist_title_key, kind, COALESCE(language, ''));
