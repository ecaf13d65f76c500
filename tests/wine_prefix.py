"""Makes (setup) or removes (cleanup) the test run's own Wine prefix.

The prefix's command interpreter is the recording stand-in, which tests pick
with WINEDLLOVERRIDES=cmd.exe=n; without that, Wine's own interpreter runs.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

prefix = Path(os.environ["WINEPREFIX"])
env = {**os.environ, "WINEDEBUG": "-all"}

if sys.argv[1] == "setup":
    subprocess.run(["wineserver", "-k"], env=env, check=False, capture_output=True)
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["wineboot", "-i"], env=env, check=True, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    shutil.copyfile(os.environ["STANDIN_EXE"], prefix / "drive_c" / "windows" / "system32" / "cmd.exe")
    print(f"made a Wine prefix at {prefix}")
else:
    subprocess.run(["wineserver", "-k"], env=env, check=False, capture_output=True)
    shutil.rmtree(prefix, ignore_errors=True)
