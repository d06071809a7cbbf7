-- Taking a track out of the search index reads its stored text back and splits
-- it into trigrams again, to know which index entries to remove: for a library
-- that holds most of the tracks, that is most of the delete's time. When the
-- library holds more than half of the tracks, its tracks' stored texts are
-- dropped instead and the index is rebuilt from the texts that stay, which
-- splits only those. Either way the index ends as the per-track removal would
-- leave it.
DROP TRIGGER library_fts_delete;
CREATE TRIGGER library_fts_delete BEFORE DELETE ON library
BEGIN
    DELETE FROM track_fts
    WHERE rowid IN (SELECT id FROM track WHERE library_id = old.id)
      AND (SELECT 2 * COUNT(*) FROM track WHERE library_id = old.id) <= (SELECT COUNT(*) FROM track);
    DELETE FROM track_fts_content
    WHERE id IN (SELECT id FROM track WHERE library_id = old.id)
      AND (SELECT 2 * COUNT(*) FROM track WHERE library_id = old.id) > (SELECT COUNT(*) FROM track);
    INSERT INTO track_fts (track_fts)
    SELECT 'rebuild'
    WHERE (SELECT 2 * COUNT(*) FROM track WHERE library_id = old.id) > (SELECT COUNT(*) FROM track);
END;
