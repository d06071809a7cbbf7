-- ReplayGain values from the file's tags, on the ReplayGain 2.0 scale; peaks
-- are linear.
ALTER TABLE track ADD COLUMN rg_track_gain_db REAL;
ALTER TABLE track ADD COLUMN rg_track_peak REAL;
ALTER TABLE track ADD COLUMN rg_album_gain_db REAL;
ALTER TABLE track ADD COLUMN rg_album_peak REAL;
