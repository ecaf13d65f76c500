"""The release build from a folder of supplied files."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import STANDIN_PAYLOAD_DIR

SOURCE_DIR = Path(os.environ["SOURCE_DIR"])


def configure_release(build_dir, supplied_dir):
    return subprocess.run(["cmake", "--preset", "release", "-B", str(build_dir),
                           f"-DSUPPLIED_PAYLOAD_DIR={supplied_dir}"],
                          cwd=SOURCE_DIR, capture_output=True, text=True)


class ReleaseBuildTest(unittest.TestCase):

    def setUp(self):
        temporary = tempfile.TemporaryDirectory(prefix="pdfu-release-")
        self.addCleanup(temporary.cleanup)
        self.root = Path(temporary.name)
        self.supplied = self.root / "supplied"
        shutil.copytree(STANDIN_PAYLOAD_DIR, self.supplied)

    def test_configuration_names_every_missing_or_wrong_sized_file(self):
        (self.supplied / "ITERHPGen.exe").unlink()
        (self.supplied / "ucrtbase.dll").unlink()
        with open(self.supplied / "Quenvaro.bin", "ab") as image:
            image.write(b"\0")
        result = configure_release(self.root / "build", self.supplied)
        self.assertNotEqual(result.returncode, 0)
        message = " ".join(result.stderr.split())
        for problem in ["missing: ucrtbase.dll", "missing: ITERHPGen.exe",
                        "wrong size: Quenvaro.bin (expected 131072 bytes, found 131073)"]:
            self.assertIn(problem, message)
        for fine in ["msvcp140.dll", "vccorlib140.dll", "vcruntime140.dll"]:
            self.assertNotIn(fine, message)

    def test_two_builds_give_the_same_bytes(self):
        built = []
        for name in ["first", "second"]:
            build_dir = self.root / name
            self.assertEqual(configure_release(build_dir, self.supplied).returncode, 0)
            subprocess.run(["cmake", "--build", str(build_dir)], check=True, capture_output=True)
            built.append((build_dir / "PDFirmwareUpdate.exe").read_bytes())
            time.sleep(1.1)  # a link timestamp would differ
        self.assertEqual(built[0], built[1])


if __name__ == "__main__":
    unittest.main()
