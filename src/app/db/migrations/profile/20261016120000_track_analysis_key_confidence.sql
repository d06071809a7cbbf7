-- Third analysis generation: how sure the key read from the audio is.
ALTER TABLE track_analysis ADD COLUMN key_confidence REAL;
