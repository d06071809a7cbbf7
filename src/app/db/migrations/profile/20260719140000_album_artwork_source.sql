-- Where an album's cover came from. The artwork row only says who stored the
-- bytes first, and one image may serve several albums; the album's own link
-- carries its provenance from now on. Existing albums start from the source of
-- their artwork row.
ALTER TABLE album ADD COLUMN artwork_source TEXT;

UPDATE album
SET artwork_source = (SELECT source FROM artwork WHERE artwork.id = album.artwork_id)
WHERE artwork_id IS NOT NULL;
