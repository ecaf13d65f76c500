"""A complete run: the commands, the programs they start, the pauses, and the
payload files from their writing to their deletion."""
import shutil
import time
import unittest

from harness import (FLASH_VERSION, FLASH_WRITE, KILL_NEWER, KILL_OLDER, NEWER_INSTALL,
                     OLDER_INSTALL, PAYLOAD_FILES, RESTART_NEWER, RESTART_OLDER, STANDIN,
                     SYSTEM_INTERPRETER, WineTestCase, derived_program, install_notifier,
                     payload_bytes, remove_notifier_installs, windows_path)

PAUSE = 1.0  # seconds
STANDIN_OUTPUT = "ITERHPGen stand-in: "


class CompleteRunTest(WineTestCase):

    def assert_complete_run(self, run, scratch, restart):
        """Everything a complete run shows, restart being the restart command or None."""
        expected = [KILL_OLDER, KILL_NEWER, FLASH_WRITE, FLASH_VERSION] + ([restart] if restart else [])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.command_lines, expected)
        self.assertEqual(run.stderr, "")
        # Nothing of its own on the console: only what the flash tool's stand-in prints.
        for line in run.stdout.splitlines():
            self.assertTrue(line.startswith(STANDIN_OUTPUT), line)

        tool = scratch.work / "ITERHPGen.exe"
        for record in run.records:
            with self.subTest(command=record["cmdline"]):
                through_interpreter = record["cmdline"].startswith("Cmd.exe /C ")
                program = SYSTEM_INTERPRETER if through_interpreter else windows_path(tool)
                self.assertEqual(record["module"].lower(), program.lower())
                self.assertEqual(record["cwd"].rstrip("\\").lower(), windows_path(scratch.work).lower())
                if through_interpreter:
                    self.assertIsNotNone(record["nodefault"])

        # The pauses: one after each kill, after the writes, after each flash
        # run, and after the restart step, whichever way it went.
        starts = [record["t"] / 1000 for record in run.records]
        gaps = [PAUSE, 2 * PAUSE, PAUSE, PAUSE][: len(starts) - 1]
        for before, after, gap in zip(starts, starts[1:], gaps):
            self.assertGreaterEqual(after - before, gap - 0.01)
        tail = PAUSE if restart else 2 * PAUSE
        self.assertGreaterEqual(run.ended - starts[-1], tail - 0.01)

        # The tool found every payload, whole; afterwards none is left.
        self.assert_written_as_payloads(run.records[2]["files"], PAYLOAD_FILES)
        self.assertEqual(scratch.payload_files_left(), [])
        self.assertEqual(sorted(p.name for p in scratch.work.iterdir()), ["Fwver.txt", "LogResult.txt"])
        self.assertEqual([p.name for p in scratch.program_dir.iterdir()], ["PDFirmwareUpdate.exe"])

    def test_install_path_cases(self):
        cases = [
            # name                     newer install  older install  restart command
            ("newer only",             "file",        None,          RESTART_NEWER),
            ("both",                   "file",        "file",        RESTART_NEWER),
            ("older only",             None,          "file",        RESTART_OLDER),
            ("folder at newer path",   "folder",      None,          RESTART_NEWER),
            ("neither",                None,          None,          None),
        ]
        for name, newer, older, restart in cases:
            with self.subTest(case=name):
                scratch = self.make_scratch()
                remove_notifier_installs()
                if newer:
                    install_notifier(NEWER_INSTALL, newer)
                if older:
                    install_notifier(OLDER_INSTALL, older)
                self.assert_complete_run(scratch.run(), scratch, restart)

    def test_wine_interpreter_starts_the_notifier_and_returns(self):
        install_notifier(NEWER_INSTALL, "file")
        run = self.scratch.run(interpreter="wine")
        self.assertEqual(run.returncode, 0, run.stderr)
        # Wine's interpreter is not recorded; the flash runs and the notifier are.
        deadline = time.time() + 10
        while len(self.scratch.records()) < 3 and time.time() < deadline:
            time.sleep(0.2)
        records = self.scratch.records()
        self.assertEqual([r["cmdline"] for r in records[:2]], [FLASH_WRITE, FLASH_VERSION])
        self.assertEqual(records[2]["module"].lower(), NEWER_INSTALL.lower())
        self.assertEqual(self.scratch.payload_files_left(), [])

    def test_working_folders_with_unusual_names(self):
        # Not ASCII; and the system folder's name, which alone does not make a system folder.
        for work_name in ["Загрузки 下載", "system32"]:
            with self.subTest(folder=work_name):
                scratch = self.make_scratch(work_name=work_name)
                self.assert_complete_run(scratch.run(), scratch, None)

    def test_arguments_and_environment_make_no_difference(self):
        install_notifier(NEWER_INSTALL, "file")
        run = self.scratch.run("/?", "--flash", "C:\\other.bin", "V",
                               env={"COMSPEC": "Z:\\nowhere.exe", "PATHEXT": ".TXT", "PDFIRMWAREUPDATE": "skip"})
        self.assert_complete_run(run, self.scratch, RESTART_NEWER)

    def test_children_exit_codes_make_no_difference(self):
        install_notifier(OLDER_INSTALL, "file")
        run = self.scratch.run(env={"STANDIN_EXIT_CODE": "5"})
        self.assert_complete_run(run, self.scratch, RESTART_OLDER)

    def test_programs_planted_beside_the_updater_or_in_the_working_folder_never_run(self):
        install_notifier(NEWER_INSTALL, "file")
        for folder, name in [(self.scratch.program_dir, "Cmd.exe"), (self.scratch.program_dir, "ITERHPGen.exe"),
                             (self.scratch.work, "Cmd.exe"), (self.scratch.work, "taskkill.exe")]:
            shutil.copyfile(STANDIN, folder / name)
        run = self.scratch.run()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.command_lines, [KILL_OLDER, KILL_NEWER, FLASH_WRITE, FLASH_VERSION, RESTART_NEWER])
        started = [record["module"].lower() for record in run.records]
        tool = windows_path(self.scratch.work / "ITERHPGen.exe").lower()
        self.assertEqual(started, [SYSTEM_INTERPRETER.lower()] * 2 + [tool] * 2 + [SYSTEM_INTERPRETER.lower()])

    def test_leftover_files_are_rewritten_whole_then_deleted(self):
        # Longer than each payload, and a library of the same name planted before the run.
        for name in PAYLOAD_FILES:
            (self.scratch.work / name).write_bytes(b"left over " * (len(payload_bytes(name)) // 10 + 100))
        run = self.scratch.run()
        self.assert_complete_run(run, self.scratch, None)

    def test_a_tool_that_cannot_be_started_is_passed_over(self):
        # Not a program: its start fails, and the sequence goes on.
        not_a_program = self.scratch.root / "not-a-program.exe"
        not_a_program.write_bytes(b"this is no program\r\n" * 100)
        updater = derived_program(self.scratch.program, self.scratch.root / "derived.exe",
                                  "replace", "EXEFILE1", str(not_a_program))
        scratch = self.make_scratch(updater)
        install_notifier(NEWER_INSTALL, "file")
        run = scratch.run()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.command_lines, [KILL_OLDER, KILL_NEWER, RESTART_NEWER])
        self.assertEqual((run.stdout, run.stderr), ("", ""))
        self.assertEqual(scratch.payload_files_left(), [])


if __name__ == "__main__":
    unittest.main()
