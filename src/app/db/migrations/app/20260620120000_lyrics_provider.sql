-- Which online provider answered. Rows written before stay NULL (not recorded).

ALTER TABLE lyrics ADD COLUMN provider TEXT;
