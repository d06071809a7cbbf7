-- Fourth analysis generation: the encoded beat positions.
ALTER TABLE track_analysis ADD COLUMN beats BLOB;
