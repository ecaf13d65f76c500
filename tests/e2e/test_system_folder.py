"""A run whose working directory is a Windows system folder, where the payloads
would land on the system's own runtime libraries: refused before anything is
done, however the folder is named."""
import unittest

from harness import DRIVE_C, PAYLOAD_FILES, WineTestCase, windows_path

SYSTEM32 = DRIVE_C / "windows" / "system32"
SYSWOW64 = DRIVE_C / "windows" / "syswow64"


def payload_namesakes(folder):
    """The files in folder that bear a payload's name, with their bytes."""
    return {name: (folder / name).read_bytes() for name in PAYLOAD_FILES if (folder / name).exists()}


def put_back(folder, namesakes):
    """Leaves folder's payload namesakes as they were, whatever a run did."""
    for name in PAYLOAD_FILES:
        path = folder / name
        if name in namesakes:
            if not path.exists() or path.read_bytes() != namesakes[name]:
                path.write_bytes(namesakes[name])
        elif path.exists():
            path.unlink()


class SystemFolderTest(WineTestCase):

    def test_system_folders_are_refused_however_they_are_named(self):
        # The libraries that a run there would overwrite are in place to be watched.
        self.assertLessEqual({"msvcp140.dll", "ucrtbase.dll", "vcruntime140.dll"},
                             set(payload_namesakes(SYSTEM32)))
        link = self.scratch.root / "link to system32"
        link.symlink_to(SYSTEM32)
        cases = [
            # name                             working directory as given            the folder
            ("its own path",                   r"C:\windows\system32",                SYSTEM32),
            ("other case, trailing separator", "C:\\WINDOWS\\SYSTEM32\\",             SYSTEM32),
            ("through drive Z:",               windows_path(SYSTEM32),                SYSTEM32),
            ("through a symbolic link",        windows_path(link, resolve=False),     SYSTEM32),
            ("the 32-bit system folder",       r"C:\windows\syswow64",                SYSWOW64),
        ]
        for name, working_directory, folder in cases:
            with self.subTest(case=name):
                scratch = self.make_scratch()
                before = payload_namesakes(folder)
                listing = sorted(path.name for path in folder.iterdir())
                self.addCleanup(put_back, folder, before)

                run = scratch.run(working_directory=working_directory)

                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.records, [], "a command was started")
                self.assertEqual(run.stdout, "")
                shown = working_directory.rstrip("\\")
                self.assertEqual(run.stderr.splitlines(), [
                    f'Not started: the working folder "{shown}" is a Windows system folder, whose own '
                    "libraries the update would replace. Start the update from another folder, for "
                    "example the one that holds the updater."])
                self.assertEqual(payload_namesakes(folder), before)
                self.assertEqual(sorted(path.name for path in folder.iterdir()), listing)


if __name__ == "__main__":
    unittest.main()
