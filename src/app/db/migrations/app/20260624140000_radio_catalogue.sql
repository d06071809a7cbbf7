-- Offline snapshot of the internet-radio station directory. The station id is
-- given explicitly and doubles as the rowid of its full-text row.

CREATE TABLE radio_station (
    id INTEGER NOT NULL PRIMARY KEY,
    stationuuid TEXT NOT NULL,
    name TEXT NOT NULL,
    stream_url TEXT NOT NULL,
    homepage TEXT,
    favicon TEXT,
    country TEXT NOT NULL DEFAULT '',
    country_code TEXT NOT NULL DEFAULT '',
    tags TEXT NOT NULL DEFAULT '',
    bitrate INTEGER,
    votes INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX idx_radio_station_country_code ON radio_station (country_code);
CREATE INDEX idx_radio_station_votes ON radio_station (votes DESC);

-- Contentless: the text lives in radio_station, the catalogue download writes
-- both in one transaction, and there are no triggers to keep them in step.
CREATE VIRTUAL TABLE radio_station_fts USING fts5(name, tags, country, content='');
