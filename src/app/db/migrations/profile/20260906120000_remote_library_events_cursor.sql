-- How far each server library's change feed has been read; NULL = never read.
ALTER TABLE remote_library ADD COLUMN events_cursor INTEGER;
