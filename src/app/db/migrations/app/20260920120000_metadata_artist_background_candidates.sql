-- Every backdrop offered for an artist, as a JSON array in the provider's
-- order. NULL means not looked up yet; "[]" means looked up, none found.

ALTER TABLE metadata_artist ADD COLUMN background_urls TEXT;
