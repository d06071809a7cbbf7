#!/usr/bin/env python3
"""What a test run leaves behind: the folders its tests made, what they wrote
into the run's home or, past it, into the real home, and the processes they
started.

Every test of a run makes its temporary folders under one run folder (its
TMPDIR), and every process it starts inherits that TMPDIR or names the folder on
its command line, so both are found by the folder alone, whatever else runs on
the machine. The run folder also holds the run's own home, FOLDER/home (the
tests' HOME, their XDG folders inside it), and runtime folder, FOLDER/runtime
(their XDG_RUNTIME_DIR), so that nothing a test starts writes into the home of
the user who runs them. What the sound clients and desktop libraries keep in a
runtime folder (a pulse folder, dconf's) goes with the run, unnamed; anything
left in the run's home is a leftover.

A tool that takes its home from the password database rather than from HOME, or
that a tool runs with an environment of its own, writes into the real home of
the user who runs the tests. Other programs write there too while the tests
run, so only what the suite could write is compared: the caches that only the
tools the tests run keep, what those tools make at the top of a home, and new
entries in the home's XDG folders. The first check notes them, the last names
what was written meanwhile (and leaves it: it may be the user's own), and fails.
Such a tool writes only when it runs, so a run that makes the cached fixtures
anew is the one that shows it.

  leftovers.py begin FOLDER [HOME]
                              clears what an earlier, interrupted run left (and
                              says so), then makes FOLDER afresh with its home
                              and runtime folder, and notes the real home (HOME,
                              else the one the password database names); leaves
                              it alone while another run's tests use it
  leftovers.py end FOLDER     names every entry of FOLDER and of its home, every
                              process of the run still there and what was
                              written into the real home, ends and removes what
                              is the run's, and fails when there was any;
                              removes FOLDER
"""
import json
import os
import pwd
import shutil
import signal
import stat
import sys
import time

# A process the last test ended may still be on its way out when the check runs.
GRACE_SECONDS = 3.0

# The run's own home and runtime folder, inside the run folder (as
# cmake/modules.cmake names them in the tests' environment).
HOME = "home"
RUNTIME = "runtime"
# The first check's note of the real home, in the run folder.
REAL_HOME_NOTE = "real-home.json"

# Caches of the tools the tests run, in a home, that only such tools write (an
# engine's compiled code): compared file by file.
TOOL_CACHES = (".cache/wasmtime", ".config/wasmtime")
# What the tools the tests run make at the top of a home when they take the
# password database's home (a browser's certificate store, a sound server's
# cookie, a bus's session file, a font cache of the old place, a media
# server's folder): each counts when it appears.
TOOL_HOME_ENTRIES = (".pki", ".mozilla", ".pulse", ".pulse-cookie", ".esd_auth", ".dbus", ".fontconfig",
                     ".java", ".mpd", ".wget-hsts", ".node-gyp", ".npm")
NEW_ENTRY_FOLDERS = (".cache", ".config", ".local/share", ".local/state")


def read_proc(pid, name):
    try:
        with open(f"/proc/{pid}/{name}", "rb") as f:
            return f.read()
    except OSError:
        return b""


def within(path, folder):
    return path == folder or path.startswith(folder + "/")


def belongs_to_run(pid, folder):
    """Whether the process runs with the run's TMPDIR, names the run folder on
    its command line or works inside it."""
    environ = read_proc(pid, "environ").split(b"\0")
    if f"TMPDIR={folder}".encode() in environ:
        return True
    if any(within(arg.decode(errors="replace"), folder) or (folder + "/") in arg.decode(errors="replace")
           for arg in read_proc(pid, "cmdline").split(b"\0") if arg):
        return True
    try:
        cwd = os.readlink(f"/proc/{pid}/cwd")
    except OSError:
        return False
    return within(cwd.removesuffix(" (deleted)"), folder)


def run_processes(folder):
    """The run's processes, by pid, with their command lines; not this one.
    Those of every user: a test's server may run as another."""
    found = {}
    me = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        pid = int(entry)
        if belongs_to_run(pid, folder):
            command = read_proc(pid, "cmdline").replace(b"\0", b" ").decode(errors="replace").strip()
            if command:  # a zombie has none and is its parent's to reap
                found[pid] = command
    return found


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    return read_proc(pid, "cmdline") != b""


def wait_gone(pids, seconds):
    deadline = time.monotonic() + seconds
    left = [p for p in pids if alive(p)]
    while left and time.monotonic() < deadline:
        time.sleep(0.05)
        left = [p for p in left if alive(p)]
    return left


def end_processes(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    for pid in wait_gone(pids, 5.0):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    wait_gone(pids, 5.0)


def entries(folder):
    try:
        return sorted(os.listdir(folder))
    except (FileNotFoundError, NotADirectoryError):
        return []


def left_entries(folder):
    """What the run's tests left: (the folder it is in, its name), for every
    entry of the run folder but the run's home and runtime folder (and the note
    of the real home), and every entry of the home."""
    home = os.path.join(folder, HOME)
    return ([(folder, name) for name in entries(folder) if name not in (HOME, RUNTIME, REAL_HOME_NOTE)] +
            [(home, name) for name in entries(home)])


def password_home():
    try:
        return pwd.getpwuid(os.getuid()).pw_dir
    except KeyError:
        return None


def place_state(home, place):
    """Every folder of `place` in `home` (the place itself included) and every
    other entry with its size and modification time, by its path in the home;
    empty when there is none."""
    root = os.path.join(home, place)
    state = {}

    def note(path):
        try:
            info = os.lstat(path)
        except OSError:
            return
        folder = stat.S_ISDIR(info.st_mode)
        state[os.path.relpath(path, home)] = ["folder"] if folder else ["file", info.st_size, info.st_mtime_ns]

    note(root)
    if os.path.isdir(root) and not os.path.islink(root):
        for parent, dirs, files in os.walk(root):
            for name in dirs + files:
                note(os.path.join(parent, name))
    return state


def real_home_state(home):
    places = {}
    for place in TOOL_CACHES:
        places.update(place_state(home, place))
    listed = {folder: entries(os.path.join(home, folder)) for folder in NEW_ENTRY_FOLDERS}
    listed[""] = [name for name in entries(home) if name in TOOL_HOME_ENTRIES]
    return {"home": home, "places": places, "entries": listed}


def note_real_home(folder, home):
    if home is None or not os.path.isdir(home):
        return
    with open(os.path.join(folder, REAL_HOME_NOTE), "w", encoding="utf-8") as f:
        json.dump(real_home_state(home), f)


def written_into_real_home(folder):
    """What was written into the real home since the first check noted it: the
    paths, sorted."""
    try:
        with open(os.path.join(folder, REAL_HOME_NOTE), encoding="utf-8") as f:
            before = json.load(f)
    except (OSError, ValueError):
        return []
    home = before["home"]
    now = real_home_state(home)
    written = {path for path, state in now["places"].items() if before["places"].get(path) != state}
    for parent, names in now["entries"].items():
        known = set(before["entries"].get(parent, []))
        written.update(os.path.join(parent, name) for name in names if name not in known)
    # A folder changes with what is written into it: name the file, not every
    # folder above it.
    shown = {p for p in written if not any(o.startswith(p + "/") for o in written)}
    return sorted(os.path.join(home, p) for p in shown)


def describe_entry(folder, name):
    """The entry, with the first few things in it (a file deep inside says best
    which test made it)."""
    path = os.path.join(folder, name)
    if os.path.isdir(path) and not os.path.islink(path):
        inside = entries(path)
        shown = ", ".join(inside[:6]) + (", ..." if len(inside) > 6 else "")
        deep = []
        for root, dirs, files in os.walk(path):
            dirs.sort()
            deep += [os.path.relpath(os.path.join(root, f), path) for f in sorted(files)]
            if len(deep) >= 3:
                break
        where = f"; holds {', '.join(deep[:3])}" if deep else ""
        return f"{path}/ ({shown}{where})" if inside else f"{path}/ (empty)"
    return path


def make_writable(function, path, _excinfo):
    """A folder a test took the rights off comes away once writable again."""
    os.chmod(os.path.dirname(path), stat.S_IRWXU)
    if os.path.isdir(path) and not os.path.islink(path):
        os.chmod(path, stat.S_IRWXU)
    function(path)


def leftovers(folder, grace):
    processes = run_processes(folder)
    if processes and grace:
        still = set(wait_gone(list(processes), GRACE_SECONDS))
        processes = {pid: command for pid, command in processes.items() if pid in still}
    return processes, left_entries(folder)


def clear(folder, processes):
    end_processes(list(processes))
    shutil.rmtree(folder, onerror=make_writable)


def report(title, folder, processes, left, real=()):
    print(title)
    for pid, command in sorted(processes.items()):
        print(f"  process {pid}: {command}")
    for parent, name in left:
        kind = "folder entry" if parent == folder else "entry in the run's home"
        print(f"  {kind} {describe_entry(parent, name)}")
    for path in real:
        print(f"  written into the real home (left there): {path}")


def check_owner(folder):
    try:
        owner = os.lstat(folder).st_uid
    except FileNotFoundError:
        return True
    if owner != os.getuid() or os.path.islink(folder):
        print(f"{folder} is not this user's own folder; set another run folder")
        return False
    return True


def parent_of(pid):
    stat_line = read_proc(pid, "stat").decode(errors="replace")
    fields = stat_line[stat_line.rfind(")") + 2:].split()
    return int(fields[1]) if len(fields) > 1 else 0


def another_run(processes):
    """A test that another CTest (not the one running this) runs in the same
    folder: a second run of the same build tree."""
    mine = os.getppid()
    for pid in processes:
        parent = parent_of(pid)
        if parent not in (0, 1, mine) and read_proc(parent, "comm").strip() == b"ctest":
            return parent
    return None


def make_run_folder(folder):
    """As /tmp is: tests that give up root (to see a permission refused) and the
    servers that run as another user (a guest's smbd, icecast) make and reach
    folders in it too."""
    os.makedirs(folder)
    os.chmod(folder, 0o1777)
    make_session_folders(folder)


def make_session_folders(folder):
    """The run's home and runtime folder, this user's alone, as a session's are."""
    for name in (HOME, RUNTIME):
        path = os.path.join(folder, name)
        os.makedirs(path, exist_ok=True)
        os.chmod(path, 0o700)


def begin(folder, real_home):
    if not check_owner(folder):
        return 2
    processes, left = leftovers(folder, grace=False)
    other = another_run(processes)
    if other:
        print(f"another run of this build tree (ctest {other}) uses {folder}: its folders are left alone, "
              "and this run's last check cannot tell the two runs' leftovers apart")
        if os.path.exists(folder):
            make_session_folders(folder)
        else:
            make_run_folder(folder)
        if not os.path.exists(os.path.join(folder, REAL_HOME_NOTE)):
            note_real_home(folder, real_home)
        return 0
    if processes or left:
        report(f"cleared what an earlier run left in {folder}:", folder, processes, left)
    if os.path.exists(folder):
        clear(folder, processes)
    make_run_folder(folder)
    note_real_home(folder, real_home)
    print(f"test run folder {folder} is ready")
    return 0


def end(folder):
    if not check_owner(folder):
        return 2
    processes, left = leftovers(folder, grace=True)
    real = written_into_real_home(folder)
    if processes or left or real:
        report("the test run left these behind (its processes and folders now ended and removed):", folder,
               processes, left, real)
    if os.path.exists(folder):
        clear(folder, processes)
    else:
        end_processes(list(processes))
    if processes or left or real:
        return 1
    print(f"the test run left nothing behind in {folder} or in the real home")
    return 0


def main(argv):
    usage_ok = ((len(argv) == 3 and argv[1] in ("begin", "end")) or (len(argv) == 4 and argv[1] == "begin"))
    if not usage_ok or not all(os.path.isabs(a) for a in argv[2:]):
        print(__doc__.strip())
        return 2
    folder = os.path.normpath(argv[2])
    if argv[1] == "end":
        return end(folder)
    return begin(folder, os.path.normpath(argv[3]) if len(argv) == 4 else password_home())


if __name__ == "__main__":
    sys.exit(main(sys.argv))
