-- Where a file's high frequencies stop, which tells a lossless file made from
-- a lossy one, and the generation of that measurement (NULL = not measured).
ALTER TABLE track_analysis ADD COLUMN cutoff_hz REAL;
ALTER TABLE track_analysis ADD COLUMN bandwidth_version INTEGER;
