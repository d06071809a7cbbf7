#!/usr/bin/env python3
"""The run's leftover check on a run folder of its own, with planted leftovers:
folders, files in the run's home, and processes that belong to the run by their
TMPDIR, their command line or their working folder, beside a process of another
run; and what was written into a real home of its own, beside what other
programs write there."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from planted_tree import PROJECT, plant

CHECK = os.path.join(PROJECT, "tools", "test_run", "leftovers.py")


def check(step, folder, real_home=None):
    extra = [real_home] if real_home else []
    return subprocess.run([sys.executable, CHECK, step, folder, *extra], capture_output=True, text=True)


def sleeper(env_tmpdir=None, args=(), cwd=None):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if env_tmpdir:
        env["TMPDIR"] = env_tmpdir
    return subprocess.Popen([sys.executable, "-c", "import time; time.sleep(300)", *args], env=env, cwd=cwd)


def children_of_run(folder):
    """The parents of the processes running with `folder` as their TMPDIR."""
    parents = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"TMPDIR={folder}".encode() not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parents.append(int(stat[stat.rfind(")") + 2:].split()[1]))
    return parents


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out")
        time.sleep(0.02)


def running(process):
    return process.poll() is None


class RunLeftovers(unittest.TestCase):
    def setUp(self):
        self.outer = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.outer.name, "larkspin-run-x")
        # The real home stands in a folder of its own, out of reach of whatever
        # writes into the real one meanwhile.
        self.real_home = os.path.join(self.outer.name, "real-home")
        os.makedirs(self.real_home)
        self.processes = []

    def begin(self):
        return check("begin", self.folder, self.real_home)

    def tearDown(self):
        for p in self.processes:
            p.kill()
            p.wait()
        self.outer.cleanup()

    def start(self, **kwargs):
        self.processes.append(sleeper(**kwargs))
        return self.processes[-1]

    def test_a_run_that_removed_everything_passes_and_its_folder_goes(self):
        self.assertEqual(self.begin().returncode, 0)
        # open as /tmp is, to the tests and servers that run as another user
        self.assertEqual(stat.S_IMODE(os.stat(self.folder).st_mode), 0o1777)
        # the run's own home and runtime folder, this user's alone, and the note of the real home
        self.assertEqual(sorted(os.listdir(self.folder)), ["home", "real-home.json", "runtime"])
        for name in ("home", "runtime"):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.folder, name)).st_mode), 0o700, name)
        os.makedirs(os.path.join(self.folder, "larkspin-test-a"))
        os.rmdir(os.path.join(self.folder, "larkspin-test-a"))
        # what sound clients and desktop libraries keep in a runtime folder
        plant(self.folder, {"runtime/dconf/user": "", "runtime/pulse/pid": ""})
        other = self.start(env_tmpdir=os.path.join(self.outer.name, "larkspin-run-y"))
        result = check("end", self.folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertFalse(os.path.exists(self.folder))
        self.assertTrue(running(other), "a process of another run was ended")

    def test_every_kind_of_leftover_is_named_ended_and_removed(self):
        self.assertEqual(self.begin().returncode, 0)
        plant(self.folder, {"larkspin-test-abc/bus.conf": "<busconfig/>", "larkspin-smb-q/smb.conf": "",
                            # a sound client's cookie, a web view's cache, in the run's home
                            "home/.config/pulse/cookie": "", "home/.cache/app.larkspin/WebKitCache/salt": ""})
        os.makedirs(os.path.join(self.folder, "larkspin-test-def", "ro"))
        os.chmod(os.path.join(self.folder, "larkspin-test-def", "ro"), 0o500)
        by_env = self.start(env_tmpdir=self.folder)
        # as an RPC helper whose configuration (in the run folder) was deleted
        by_argument = self.start(args=["helper", f"--configfile={self.folder}/larkspin-test-abc/smb.conf"])
        by_cwd = self.start(cwd=os.path.join(self.folder, "larkspin-test-abc"))
        other = self.start(env_tmpdir=os.path.join(self.outer.name, "larkspin-run-y"))

        result = check("end", self.folder)
        self.assertEqual(result.returncode, 1, result.stdout)
        for p in (by_env, by_argument, by_cwd):
            self.assertIn(f"process {p.pid}:", result.stdout)
            p.wait(timeout=10)
        self.assertIn("larkspin-test-abc/ (bus.conf; holds bus.conf)", result.stdout)
        self.assertIn("larkspin-smb-q/ (smb.conf; holds smb.conf)", result.stdout)
        self.assertIn("larkspin-test-def/ (ro)", result.stdout)
        self.assertIn(f"entry in the run's home {self.folder}/home/.config/ (pulse; holds pulse/cookie)", result.stdout)
        self.assertIn(f"entry in the run's home {self.folder}/home/.cache/ (app.larkspin; "
                      "holds app.larkspin/WebKitCache/salt)", result.stdout)
        self.assertNotIn("folder entry " + os.path.join(self.folder, "home"), result.stdout)
        self.assertNotIn(f"process {other.pid}:", result.stdout)
        self.assertTrue(running(other), "a process of another run was ended")
        self.assertFalse(os.path.exists(self.folder))

    def test_a_tree_nested_past_the_path_limit_is_named_and_removed(self):
        self.assertEqual(self.begin().returncode, 0)
        # made one level at a time, as no call that takes the whole path reaches its bottom
        at = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        for name in ["larkspin-test-deep"] + ["d" * 200] * 40:
            os.mkdir(name, dir_fd=at)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
            os.close(at)
            at = inner
        os.close(os.open("deep.flac", os.O_WRONLY | os.O_CREAT, dir_fd=at))
        os.close(at)
        result = check("end", self.folder)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("larkspin-test-deep/ (" + "d" * 200, result.stdout)
        self.assertFalse(os.path.exists(self.folder))

    def test_the_first_check_clears_an_interrupted_runs_leftovers_and_still_passes(self):
        plant(self.folder, {"larkspin-test-old/app.larkspin/x": "", "home/.config/chromium/x": "",
                            "runtime/pulse/native": ""})
        stale = self.start(env_tmpdir=self.folder)
        result = self.begin()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("cleared what an earlier run left", result.stdout)
        self.assertIn("larkspin-test-old/ (app.larkspin; holds app.larkspin/x)", result.stdout)
        self.assertIn("home/.config/ (chromium; holds chromium/x)", result.stdout)
        stale.wait(timeout=10)
        self.assertEqual(sorted(os.listdir(self.folder)), ["home", "real-home.json", "runtime"])
        for name in ("home", "runtime"):
            self.assertEqual(os.listdir(os.path.join(self.folder, name)), [], name)

    def test_the_first_check_leaves_alone_a_folder_that_another_runs_tests_use(self):
        plant(self.folder, {"larkspin-test-busy/bus.conf": ""})
        # a test process whose parent is another CTest: a shell copied under that name
        other_ctest = os.path.join(self.outer.name, "ctest")
        shutil.copy("/bin/sh", other_ctest)
        runner = subprocess.Popen([other_ctest, "-c", "sleep 300 & wait"],
                                  env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": self.folder})
        self.processes.append(runner)
        try:
            wait_for(lambda: any(parent == runner.pid for parent in children_of_run(self.folder)))
            result = self.begin()
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("another run of this build tree", result.stdout)
            self.assertTrue(os.path.exists(os.path.join(self.folder, "larkspin-test-busy", "bus.conf")))
        finally:
            subprocess.run(["pkill", "-P", str(runner.pid)])

    def test_what_the_tests_tools_wrote_into_the_real_home_is_named_and_left_there(self):
        plant(self.real_home, {".cache/wasmtime/modules/m": "code", ".cache/ccache/a": "", ".bash_history": "",
                               ".local/share/app/x": ""})
        self.assertEqual(self.begin().returncode, 0)
        # Other programs, meanwhile: files of folders that are no tool's of the
        # tests, a new folder at the top of the home.
        plant(self.real_home, {".cache/ccache/b": "", ".bash_history": "ls", ".debug/x": "",
                               ".local/share/app/y": ""})
        result = check("end", self.folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("or in the real home", result.stdout)

        self.assertEqual(self.begin().returncode, 0)
        # A tool of the tests: its cache used again (a new file, one rewritten),
        # a new folder in the home's XDG folders, a cookie at the top of the home.
        plant(self.real_home, {".cache/wasmtime/modules/m.stats": "1", ".config/newtool/settings": "",
                               ".pulse-cookie": ""})
        os.utime(os.path.join(self.real_home, ".cache/wasmtime/modules/m"), ns=(1, 1))
        result = check("end", self.folder)
        self.assertEqual(result.returncode, 1, result.stdout)
        named = [line.split(": ", 1)[1] for line in result.stdout.splitlines()
                 if line.startswith("  written into the real home")]
        self.assertEqual(named, [os.path.join(self.real_home, p) for p in
                                 (".cache/wasmtime/modules/m", ".cache/wasmtime/modules/m.stats",
                                  ".config/newtool", ".pulse-cookie")])
        self.assertTrue(os.path.exists(os.path.join(self.real_home, ".pulse-cookie")), "the real home's file went")
        self.assertFalse(os.path.exists(self.folder))

    def test_a_folder_of_another_owner_or_a_link_is_refused(self):
        target = os.path.join(self.outer.name, "elsewhere")
        os.makedirs(target)
        os.symlink(target, self.folder)
        for step in ("begin", "end"):
            self.assertEqual(check(step, self.folder).returncode, 2, step)
        self.assertTrue(os.path.isdir(target))


if __name__ == "__main__":
    unittest.main()
