-- Track and disc totals as the file states them.
ALTER TABLE track ADD COLUMN track_total INTEGER;
ALTER TABLE track ADD COLUMN disc_total INTEGER;
