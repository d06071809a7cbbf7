-- The queue entries of one track. Deleting a track deletes its entries, and
-- without this index each deleted track read the whole queue: removing a large
-- library beside a long queue read the queue once per track.
CREATE INDEX idx_queue_item_track ON queue_item (track_id);
