-- Hybrid logical clock stamp of each pending operation; (0, 0) means no
-- stamp, which is what every existing row gets. The logical counter stays
-- within the 32-bit signed range that peers exchange.
ALTER TABLE sync_pending_op ADD COLUMN hlc_wall INTEGER NOT NULL DEFAULT 0;

ALTER TABLE sync_pending_op ADD COLUMN hlc_logical INTEGER NOT NULL DEFAULT 0
    CHECK (hlc_logical BETWEEN 0 AND 2147483647);
