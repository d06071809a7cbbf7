#!/usr/bin/env python3
"""The setting-key check on tiny trees, then on the project's own sources."""
import os
import tempfile
import unittest

from planted_tree import PROJECT, plant, run_checker

TABLE = ('inline constexpr Setting volume{"player.volume", Profile, Int, std::nullopt, Text, "app/preferences"};\n'
         'inline constexpr Setting shuffle{"player.shuffle", Profile, Bool, "false", OnlyTrueIsOn, "app/queue"};\n')


def run(root):
    return run_checker("check_setting_keys.py", root)


class SettingKeys(unittest.TestCase):
    def test_a_key_in_code_or_a_table_read_outside_the_layer_is_named_and_the_rest_passes(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "app/preferences/setting_table.hpp": TABLE,
                "app/preferences/setting_read.cpp": 'auto s = "SELECT value FROM profile_setting WHERE key = ?";\n',
                "app/queue/store.cpp": '// writes "player.shuffle" through its row\n'
                                       'auto s = with_key_written_in("UPDATE x WHERE key = \'{key}\'", shuffle);\n',
                "app/db/migrations/profile/seed.sql": "INSERT INTO profile_setting VALUES ('player.volume');\n",
                "app/db/migrations/seed.cpp": 'auto s = "player.volume";\n',
            })
            clean = run(root)
            self.assertEqual(clean.returncode, 0, clean.stdout)
            plant(root, {
                "app/player/volume.cpp": "auto s = \"UPDATE profile_setting SET value = ? WHERE key = 'player.volume'\";\n",
                "app/queue/status.cpp": 'auto s = "SELECT value FROM profile_setting WHERE key = ?1";  // "player.shuffle"\n',
            })
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn('volume.cpp:1: setting key "player.volume" spelled outside', result.stdout)
            self.assertIn("status.cpp:1: a setting table read outside app/preferences/", result.stdout)
            self.assertNotIn("player.shuffle", result.stdout)
            self.assertNotIn("store.cpp", result.stdout)

    def test_the_projects_sources_spell_each_key_once(self):
        result = run(os.path.join(PROJECT, "src"))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
