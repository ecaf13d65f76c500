"""The release build from a folder of supplied files."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import PAYLOAD_FILES, STANDIN_PAYLOAD_DIR

SOURCE_DIR = Path(os.environ["SOURCE_DIR"])
# What the release configure and build read from the source tree.
RELEASE_SOURCES = ["CMakeLists.txt", "CMakePresets.json", "cmake", "update", "payloads"]
BOUND_FILES = PAYLOAD_FILES + ["PDFirmwareUpdate.manifest"]
OWN_FILES = ["dummyByte.ini", "PDcheck.ini", "PDFirmwareUpdate.manifest"]


def configure_release(build_dir, supplied_dir, source_dir=SOURCE_DIR):
    return subprocess.run(["cmake", "--preset", "release", "-B", str(build_dir),
                           f"-DSUPPLIED_PAYLOAD_DIR={supplied_dir}"],
                          cwd=source_dir, capture_output=True, text=True)


def build(build_dir, *options):
    subprocess.run(["cmake", "--build", str(build_dir), *options], check=True, capture_output=True)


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
            build(build_dir)
            built.append((build_dir / "PDFirmwareUpdate.exe").read_bytes())
            time.sleep(1.1)  # a link timestamp would differ
        self.assertEqual(built[0], built[1])

    def test_namesakes_elsewhere_are_not_bound(self):
        # A copy of the sources, so that strays beside them touch nothing shared.
        source = self.root / "source"
        source.mkdir()
        for name in RELEASE_SOURCES:
            if (SOURCE_DIR / name).is_dir():
                shutil.copytree(SOURCE_DIR / name, source / name)
            else:
                shutil.copy2(SOURCE_DIR / name, source / name)
        build_dir = self.root / "build"
        self.assertEqual(configure_release(build_dir, self.supplied, source).returncode, 0)
        build(build_dir)
        genuine = (build_dir / "PDFirmwareUpdate.exe").read_bytes()

        # Same names and sizes, every byte different, wherever a search for a bare name could look.
        places = {
            build_dir: BOUND_FILES,
            source / "payloads": [name for name in BOUND_FILES if name not in OWN_FILES],
            source: BOUND_FILES,
        }
        for folder, names in places.items():
            for name in names:
                real = (source / "payloads" if name in OWN_FILES else self.supplied) / name
                self.assertTrue(real.stat().st_size > 0, name)
                (folder / name).write_bytes(bytes(byte ^ 0xFF for byte in real.read_bytes()))

        build(build_dir, "--clean-first")
        self.assertEqual((build_dir / "PDFirmwareUpdate.exe").read_bytes(), genuine)

    def test_configuration_refuses_a_path_the_resource_script_cannot_quote(self):
        supplied = self.root / 'supplied"payloads'
        self.supplied.rename(supplied)
        result = configure_release(self.root / "build", supplied)
        self.assertNotEqual(result.returncode, 0)
        message = " ".join(result.stderr.split())
        self.assertIn(f'cannot bind msvcp140.dll from "{supplied}/msvcp140.dll"', message)
        self.assertIn("hold no double quote or backslash", message)


if __name__ == "__main__":
    unittest.main()
