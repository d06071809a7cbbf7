-- The MusicBrainz artist id as the files' tags give it; one artist row per id.
ALTER TABLE artist ADD COLUMN mbid TEXT;

CREATE UNIQUE INDEX idx_artist_mbid ON artist (mbid) WHERE mbid IS NOT NULL;
