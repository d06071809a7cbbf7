-- The Spotify feature is gone: drop its stored sign-in and the sidebar
-- preference that showed it. The provider check keeps 'spotify'; narrowing it
-- would mean rebuilding the table.
DELETE FROM auth_credential WHERE provider = 'spotify';

DELETE FROM profile_setting WHERE key = 'ui.show_spotify';
