"""What the layout checks' tests share: a tree of small files planted in a
temporary folder, and a checker of tools/layout run on it."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.join(HERE, "..", "..")


def checker_path(name):
    return os.path.join(PROJECT, "tools", "layout", name)


def run_checker(name, *args):
    return subprocess.run([sys.executable, checker_path(name), *args], capture_output=True, text=True)


def plant(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
