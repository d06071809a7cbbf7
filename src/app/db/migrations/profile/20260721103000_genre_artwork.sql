-- A picture the user set for a genre.
ALTER TABLE genre ADD COLUMN artwork_id INTEGER REFERENCES artwork (id) ON DELETE SET NULL;
