"""A payload that cannot be found or written ends the run at that payload,
with everything done before it left in place and nothing after it done."""
import re
import subprocess
import unittest

from harness import (EMPTY_SETTING_UPDATER, HOLDFILE, KILL_NEWER, KILL_OLDER, PAYLOAD_FILES, WINE_ENV, WineTestCase,
                     derived_program, is_root, payload_bytes, tmpfs, windows_path)

BEFORE_RUN = b"kept from before the run\r\n"


class PayloadFailureTest(WineTestCase):

    def assert_ended_at(self, run, scratch, row, message):
        """The run wrote the rows before row (1-based), then stopped with message."""
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, message + "\r\n")
        self.assertEqual(run.stdout, "")
        self.assertEqual(run.command_lines, [KILL_OLDER, KILL_NEWER])
        self.assert_files_equal_payloads(scratch.work, PAYLOAD_FILES[: row - 1])
        for name in PAYLOAD_FILES[row:]:
            self.assertFalse((scratch.work / name).exists(), name)

    def test_missing_resource(self):
        cases = [
            # row  resource type  message
            (1,    "DLLFILE1",    "EResNotFound: Resource iodriver not found"),
            (4,    "DLLFILE4",    "EResNotFound: Resource iodriver not found"),
            (5,    "INIFILE1",    "EResNotFound: Resource inifile not found"),
            (7,    "BINARYFILE1", "EResNotFound: Resource BINARYfile not found"),
            (8,    "EXEFILE1",    "EResNotFound: Resource EXEfile not found"),
        ]
        for row, resource_type, message in cases:
            with self.subTest(resource_type=resource_type):
                lacking = derived_program(self.scratch.program, self.scratch.root / f"without-{resource_type}.exe",
                                          "without", resource_type)
                scratch = self.make_scratch(lacking)
                # The failing row's file is not touched: the resource is sought first.
                failing = scratch.work / PAYLOAD_FILES[row - 1]
                failing.write_bytes(BEFORE_RUN)
                self.assert_ended_at(scratch.run(), scratch, row, message)
                self.assertEqual(failing.read_bytes(), BEFORE_RUN)

    def test_a_payload_of_no_bytes_gives_an_empty_file(self):
        scratch = self.make_scratch(EMPTY_SETTING_UPDATER)
        (scratch.work / "dummyByte.ini").write_bytes(BEFORE_RUN)
        run = scratch.run()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.records[2]["files"]["dummyByte.ini"]["size"], 0)
        self.assertEqual(scratch.payload_files_left(), [])

    def assert_create_failed(self, run, scratch, row):
        name = PAYLOAD_FILES[row - 1]
        pattern = (re.escape(f'EFCreateError: Cannot create file "{windows_path(scratch.work / name)}". ')
                   + r"(?P<reason>[^\r\n]*[^\s.])\r\n")
        self.assertRegex(run.stderr, "^" + pattern + "$")
        self.assert_ended_at(run, scratch, row, run.stderr[:-2])

    def test_a_folder_of_the_payload_file_name(self):
        # The message names the full path, in UTF-8 when redirected.
        for work_name in ["work", "Загрузки 下載"]:
            with self.subTest(working_folder=work_name):
                scratch = self.make_scratch(work_name=work_name)
                folder = scratch.work / "vcruntime140.dll"
                folder.mkdir()
                run = scratch.run()
                self.assert_create_failed(run, scratch, 4)
                self.assertTrue(folder.is_dir())

    def test_a_payload_file_held_open_without_sharing(self):
        held = self.scratch.work / "Quenvaro.bin"
        held.write_bytes(BEFORE_RUN)
        holder = subprocess.Popen(["wine", HOLDFILE, windows_path(held)], env=WINE_ENV,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b"held\n")
            run = self.scratch.run()
        finally:
            holder.stdin.close()
            holder.wait(timeout=30)
        self.assert_create_failed(run, self.scratch, 7)
        self.assertEqual(held.read_bytes(), BEFORE_RUN)

    @unittest.skipUnless(is_root(), "mounting a file system needs root")
    def test_a_read_only_working_folder(self):
        with tmpfs(self.scratch.work, 1 << 20):
            subprocess.run(["mount", "-o", "remount,ro", str(self.scratch.work)], check=True)
            run = self.scratch.run()
            self.assert_create_failed(run, self.scratch, 1)
            self.assertEqual(list(self.scratch.work.iterdir()), [])

    @unittest.skipUnless(is_root(), "mounting a file system needs root")
    def test_the_disk_filling_up_while_the_image_is_written(self):
        # Room for the first six payloads and 64 KiB of the image, counted in 4 KiB pages.
        pages = sum(-(-len(payload_bytes(name)) // 4096) for name in PAYLOAD_FILES[:6]) + 16
        with tmpfs(self.scratch.work, pages * 4096):
            run = self.scratch.run()
            self.assert_ended_at(run, self.scratch, 7, "EWriteError: Stream write error")
            image = (self.scratch.work / "Quenvaro.bin").read_bytes()
            self.assertLess(len(image), len(payload_bytes("Quenvaro.bin")))
            self.assertTrue(payload_bytes("Quenvaro.bin").startswith(image))


if __name__ == "__main__":
    unittest.main()
