-- Second analysis generation: confidence of the tempo, and an energy measure
-- that loudness normalisation does not erase. NULL until measured again.
ALTER TABLE track_analysis ADD COLUMN bpm_confidence REAL;
ALTER TABLE track_analysis ADD COLUMN energy REAL;
