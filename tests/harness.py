"""Runs the updater and the test programs under Wine, in the test run's own prefix.

CTest passes the paths of everything built through the environment (see
tests/CMakeLists.txt). Each test works in scratch folders of its own; the
prefix is shared by the test run and made afresh by its setup step.
"""
import contextlib
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zlib
from dataclasses import dataclass, field
from pathlib import Path

UPDATER = Path(os.environ["UPDATER_EXE"])
# The same with a "dummyByte.ini" of no bytes.
EMPTY_SETTING_UPDATER = Path(os.environ["EMPTY_SETTING_UPDATER_EXE"])
STANDIN = Path(os.environ["STANDIN_EXE"])
RESTOOL = Path(os.environ["RESTOOL_EXE"])
HOLDFILE = Path(os.environ["HOLDFILE_EXE"])
RUNIN = Path(os.environ["RUNIN_EXE"])
STANDIN_PAYLOAD_DIR = Path(os.environ["STANDIN_PAYLOAD_DIR"])
WINEPREFIX = Path(os.environ["WINEPREFIX"])
DRIVE_C = WINEPREFIX / "drive_c"

WINE_ENV = {**os.environ, "WINEPREFIX": str(WINEPREFIX), "WINEDEBUG": "-all"}

# What the updater writes, in its order: file name and the bytes it must hold.
SETTINGS = {
    "dummyByte.ini": b"1",
    "PDcheck.ini": b"0\r\n0\r\n0\r\n1\r\n0\r\n0",
}
PAYLOAD_FILES = [
    "msvcp140.dll", "ucrtbase.dll", "vccorlib140.dll", "vcruntime140.dll",
    "dummyByte.ini", "PDcheck.ini", "Quenvaro.bin", "ITERHPGen.exe",
]


def payload_bytes(name):
    return SETTINGS[name] if name in SETTINGS else (STANDIN_PAYLOAD_DIR / name).read_bytes()


# The command lines, word for word.
KILL_OLDER = "Cmd.exe /C taskkill /im Pellomar.exe /t /f"
KILL_NEWER = "Cmd.exe /C taskkill /im Pellomar_v2.exe /t /f"
FLASH_WRITE = "ITERHPGen.exe 0x40 1 Quenvaro.bin W"
FLASH_VERSION = "ITERHPGen.exe 0x40 0 V"
NEWER_INSTALL = r"C:\Program Files\Korvane\Ombrevel\Pellomar_v2.exe"
OLDER_INSTALL = r"C:\Program Files\Korvane\Pellomar\Pellomar.exe"
RESTART_NEWER = f'Cmd.exe /C START "" "{NEWER_INSTALL}"'
RESTART_OLDER = f'Cmd.exe /C START "" "{OLDER_INSTALL}"'
SYSTEM_INTERPRETER = r"C:\windows\system32\cmd.exe"


def windows_path(path, resolve=True):
    """The name under which Wine's programs see a path of this machine; with
    resolve=False, links in it are kept for Windows to follow."""
    path = Path(path).resolve() if resolve else Path(path).absolute()
    return "Z:" + str(path).replace("/", "\\")


def prefix_path(windows):
    """Where a C:\\ path of the prefix lies on this machine."""
    assert windows[:3].upper() == "C:\\", windows
    return DRIVE_C.joinpath(*windows[3:].split("\\"))


def wine(*args, cwd=None, env=None, timeout=120, **kwargs):
    return subprocess.run(["wine", *map(str, args)], cwd=cwd, env={**WINE_ENV, **(env or {})},
                          capture_output=True, timeout=timeout, **kwargs)


@dataclass
class Run:
    """One run of the updater, with what the stand-ins recorded of it."""
    returncode: int
    stdout: str
    stderr: str
    started: float  # seconds since the epoch
    ended: float
    records: list = field(default_factory=list)

    @property
    def command_lines(self):
        return [record["cmdline"] for record in self.records]


class Scratch:
    """A program folder holding a copy of the updater, a separate working
    folder and a log for the stand-ins, all under one temporary folder."""

    def __init__(self, root, updater=UPDATER, work_name="work"):
        self.root = Path(root)
        self.program_dir = self.root / "program"
        self.work = self.root / work_name
        self.log = self.root / "records.jsonl"
        self.program_dir.mkdir()
        self.work.mkdir()
        self.program = self.program_dir / "PDFirmwareUpdate.exe"
        shutil.copyfile(updater, self.program)

    def run(self, *args, env=None, interpreter="stand-in", working_directory=None, timeout=120):
        """Runs the copy in the working folder, or in working_directory, a
        folder named the Windows way. The command interpreter is the recording
        stand-in unless interpreter is "wine", Wine's own."""
        environment = {"STANDIN_LOG": windows_path(self.log), **(env or {})}
        if interpreter == "stand-in":
            environment["WINEDLLOVERRIDES"] = "cmd.exe=n"
        assert working_directory is None or not args, "runin passes no arguments"
        command = [self.program, *args] if working_directory is None else [RUNIN, working_directory, self.program]
        started = time.time()
        result = wine(*command, cwd=self.work, env=environment, timeout=timeout)
        ended = time.time()
        return Run(result.returncode, result.stdout.decode("utf-8", "replace"),
                   result.stderr.decode("utf-8", "replace"), started, ended, self.records())

    def records(self):
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text("utf-8").splitlines()]

    def payload_files_left(self):
        return [name for name in PAYLOAD_FILES if (self.work / name).exists()]


class WineTestCase(unittest.TestCase):
    """Gives each test a fresh Scratch and a clean notifier install."""

    def setUp(self):
        temporary = tempfile.TemporaryDirectory(prefix="pdfu-")
        self.addCleanup(temporary.cleanup)
        self.scratch = Scratch(temporary.name)
        self.addCleanup(remove_notifier_installs)

    def make_scratch(self, updater=UPDATER, work_name="work"):
        temporary = tempfile.TemporaryDirectory(prefix="pdfu-")
        self.addCleanup(temporary.cleanup)
        return Scratch(temporary.name, updater, work_name)

    def assert_written_as_payloads(self, files, names):
        """files is a stand-in's record of its working folder."""
        for name in names:
            expected = payload_bytes(name)
            with self.subTest(file=name):
                self.assertIn(name, files)
                self.assertEqual(files[name]["size"], len(expected))
                self.assertEqual(files[name]["crc32"], zlib.crc32(expected))

    def assert_files_equal_payloads(self, folder, names):
        for name in names:
            with self.subTest(file=name):
                self.assertEqual((folder / name).read_bytes(), payload_bytes(name))


def install_notifier(windows, kind):
    """Puts a stand-in notifier ("file") or a folder ("folder") at an install path."""
    path = prefix_path(windows)
    path.parent.mkdir(parents=True, exist_ok=True)
    if kind == "file":
        shutil.copyfile(STANDIN, path)
    elif kind == "folder":
        path.mkdir()


def remove_notifier_installs():
    shutil.rmtree(DRIVE_C / "Program Files" / "Korvane", ignore_errors=True)


def derived_program(source, destination, verb, *args):
    """A copy of a program with one resource type left out or replaced (restool)."""
    result = wine(RESTOOL, verb, windows_path(source), windows_path(destination), *args)
    if result.returncode != 0:
        raise RuntimeError(f"restool {verb} failed: {result.stderr.decode(errors='replace')}")
    return Path(destination)


def is_root():
    return os.geteuid() == 0


@contextlib.contextmanager
def tmpfs(folder, size_bytes):
    """A small tmpfs at folder for the length of the block (needs root)."""
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_bytes}", "tmpfs", str(folder)], check=True)
    try:
        yield Path(folder)
    finally:
        subprocess.run(["umount", "-l", str(folder)], check=False)
