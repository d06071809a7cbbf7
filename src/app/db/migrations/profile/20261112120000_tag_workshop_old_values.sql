-- Every value a multi-valued field held before a batch, as a JSON array in
-- the file's order; NULL when old_value alone says it all (older rows too).
ALTER TABLE tag_workshop_field ADD COLUMN old_values TEXT;
