-- The album-artist columns can only be filled from the files' tags: a stored
-- modification time of 0 makes the next scan read every file again.
UPDATE track SET file_modified = 0;
