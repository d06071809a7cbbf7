-- For a miss that is only partial (some providers did not answer): when to look
-- the file up again. NULL keeps the row for good.

ALTER TABLE lyrics ADD COLUMN retry_after INTEGER;
