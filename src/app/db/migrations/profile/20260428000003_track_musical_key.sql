-- The musical key as the file's tags give it.
ALTER TABLE track ADD COLUMN musical_key TEXT;
