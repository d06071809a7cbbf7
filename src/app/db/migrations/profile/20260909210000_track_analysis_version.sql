-- Which generation of the analysis wrote a row. Existing rows stay NULL: their
-- peak may be under-reported until they are measured again.
ALTER TABLE track_analysis ADD COLUMN analysis_version INTEGER;
