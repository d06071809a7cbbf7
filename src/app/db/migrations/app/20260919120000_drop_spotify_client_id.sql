-- The Spotify client id is no longer used; remove the stored value.

DELETE FROM app_setting WHERE key = 'app.spotify_client_id';
