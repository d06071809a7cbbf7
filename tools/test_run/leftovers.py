#!/usr/bin/env python3
"""What a test run leaves behind: the folders its tests made, what they wrote
into the run's home, and the processes they started.

Every test of a run makes its temporary folders under one run folder (its
TMPDIR), and every process it starts inherits that TMPDIR or names the folder on
its command line, so both are found by the folder alone, whatever else runs on
the machine. The run folder also holds the run's own home, FOLDER/home (the
tests' HOME, their XDG folders inside it), and runtime folder, FOLDER/runtime
(their XDG_RUNTIME_DIR), so that nothing a test starts writes into the home of
the user who runs them. What the sound clients and desktop libraries keep in a
runtime folder (a pulse folder, dconf's) goes with the run, unnamed; anything
left in the run's home is a leftover.

  leftovers.py begin FOLDER   clears what an earlier, interrupted run left (and
                              says so), then makes FOLDER afresh with its home
                              and runtime folder; leaves it alone while another
                              run's tests use it
  leftovers.py end FOLDER     names every entry of FOLDER and of its home and
                              every process of the run still there, ends and
                              removes them, and fails when there was any;
                              removes FOLDER
"""
import os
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
    entry of the run folder but the run's home and runtime folder, and every
    entry of the home."""
    home = os.path.join(folder, HOME)
    return ([(folder, name) for name in entries(folder) if name not in (HOME, RUNTIME)] +
            [(home, name) for name in entries(home)])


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


def report(title, folder, processes, left):
    print(title)
    for pid, command in sorted(processes.items()):
        print(f"  process {pid}: {command}")
    for parent, name in left:
        kind = "folder entry" if parent == folder else "entry in the run's home"
        print(f"  {kind} {describe_entry(parent, name)}")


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


def begin(folder):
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
        return 0
    if processes or left:
        report(f"cleared what an earlier run left in {folder}:", folder, processes, left)
    if os.path.exists(folder):
        clear(folder, processes)
    make_run_folder(folder)
    print(f"test run folder {folder} is ready")
    return 0


def end(folder):
    if not check_owner(folder):
        return 2
    processes, left = leftovers(folder, grace=True)
    if processes or left:
        report(f"the test run left these behind (now ended and removed):", folder, processes, left)
    if os.path.exists(folder):
        clear(folder, processes)
    else:
        end_processes(list(processes))
    if processes or left:
        return 1
    print(f"the test run left nothing behind in {folder}")
    return 0


def main(argv):
    if len(argv) != 3 or argv[1] not in ("begin", "end") or not os.path.isabs(argv[2]):
        print(__doc__.strip())
        return 2
    folder = os.path.normpath(argv[2])
    return begin(folder) if argv[1] == "begin" else end(folder)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
