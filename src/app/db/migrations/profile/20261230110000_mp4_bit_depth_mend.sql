-- Scans before this version stored the MP4 reader's sample size, 16 for lossy
-- AAC too, as the bit depth of every MP4 file, so lossy AAC counted as ALAC.
-- Only the files tell AAC from ALAC, and a rescan of an unchanged file keeps a
-- stored bit depth; so this marks the library for the pass that reads each such
-- file's sample entry after the profile opens. The value is the last track id
-- that pass has mended; it deletes the row when it is done. A library without
-- such tracks gets no row.
INSERT INTO profile_setting (key, value, value_type, updated_at)
SELECT 'scan.mp4_bit_depth_mend', '0', 'int', CAST(strftime('%s', 'now') AS INTEGER) * 1000
WHERE EXISTS (SELECT 1 FROM track WHERE codec = 'AAC' AND bit_depth IS NOT NULL);
