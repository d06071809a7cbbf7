-- Indexes for large libraries.

-- The rating index already exists as a full index; this definition only
-- applies where it is missing, so existing databases keep the full index.
CREATE INDEX IF NOT EXISTS idx_track_rating ON track (rating) WHERE rating IS NOT NULL;

CREATE INDEX idx_track_analysis_bpm ON track_analysis (bpm) WHERE bpm IS NOT NULL;
CREATE INDEX idx_track_analysis_lufs ON track_analysis (loudness_lufs) WHERE loudness_lufs IS NOT NULL;
