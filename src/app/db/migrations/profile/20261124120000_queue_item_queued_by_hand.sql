-- Which queue entries the listener added by hand ("Add to queue", "Play
-- next"); a fresh fill of the queue keeps them. No backfill: an older row
-- cannot tell, and reading every 'manual' row as queued by hand would pin a
-- whole played selection ahead of the next album.
ALTER TABLE queue_item ADD COLUMN queued_by_hand INTEGER NOT NULL DEFAULT 0
    CHECK (queued_by_hand IN (0, 1));
