-- Bits per sample; NULL for formats that have none.
ALTER TABLE track ADD COLUMN bit_depth INTEGER;
