-- The folder index ends in the album as well: after each folder scan the year
-- and cover passes list the distinct albums of the folder's tracks, which then
-- come from the index alone instead of a read of every track row. The folder
-- list's count of available tracks still reads the index's first two columns.
DROP INDEX idx_track_folder_available;
CREATE INDEX idx_track_folder_available ON track (folder_id, is_available, album_id);
