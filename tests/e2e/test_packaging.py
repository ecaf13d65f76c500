"""What the built updater carries, read through Windows' resource functions."""
import os
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

from harness import RESTOOL, UPDATER, payload_bytes, wine, windows_path

TRADITIONAL_CHINESE = 1028

# Resource type, resource name, the file it is written as; in the order of
# the resource directory, which sorts text types ahead of numbered ones.
PAYLOAD_RESOURCES = [
    ("BINARYFILE1", "BINARYFILE", "Quenvaro.bin"),
    ("DLLFILE1", "IODRIVER", "msvcp140.dll"),
    ("DLLFILE2", "IODRIVER", "ucrtbase.dll"),
    ("DLLFILE3", "IODRIVER", "vccorlib140.dll"),
    ("DLLFILE4", "IODRIVER", "vcruntime140.dll"),
    ("EXEFILE1", "EXEFILE", "ITERHPGen.exe"),
    ("INIFILE1", "INIFILE", "dummyByte.ini"),
    ("INIFILE2", "INIFILE", "PDcheck.ini"),
]

# The lookups as the updater spells them.
MIXED_CASE_LOOKUPS = [
    ("DLLfile1", "iodriver", "msvcp140.dll"),
    ("DLLfile2", "iodriver", "ucrtbase.dll"),
    ("DLLfile3", "iodriver", "vccorlib140.dll"),
    ("DLLfile4", "iodriver", "vcruntime140.dll"),
    ("INIfile1", "inifile", "dummyByte.ini"),
    ("INIfile2", "inifile", "PDcheck.ini"),
    ("BINARYfile1", "BINARYfile", "Quenvaro.bin"),
    ("EXEfile1", "EXEfile", "ITERHPGen.exe"),
]

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"


def restool(*args):
    result = wine(RESTOOL, *args)
    return result.returncode, result.stdout.decode("utf-8")


class PackagingTest(unittest.TestCase):

    def test_resource_directory(self):
        code, listing = restool("list", windows_path(UPDATER))
        self.assertEqual(code, 0)
        rows = [line.split("\t") for line in listing.splitlines()]
        manifest_row = ["#24", "#1", str(TRADITIONAL_CHINESE)]
        expected = [[rtype, name, str(TRADITIONAL_CHINESE), str(len(payload_bytes(file))),
                     f"{zlib.crc32(payload_bytes(file)):08x}"] for rtype, name, file in PAYLOAD_RESOURCES]
        # Eight payloads, whole and raw, then one manifest; no version resource (#16).
        self.assertEqual(rows[:8], expected)
        self.assertEqual([row[:3] for row in rows[8:]], [manifest_row])

    def test_lookups_in_either_case(self):
        for rtype, name, file in MIXED_CASE_LOOKUPS:
            expected = f"{len(payload_bytes(file))}\t{zlib.crc32(payload_bytes(file)):08x}"
            for spelled in [(rtype, name), (rtype.upper(), name.upper())]:
                with self.subTest(lookup=spelled):
                    self.assertEqual(restool("find", windows_path(UPDATER), *spelled), (0, expected + "\n"))

    def test_settings_files(self):
        self.assertEqual(payload_bytes("dummyByte.ini"), b"1")
        for rtype, file in [("INIFILE1", "dummyByte.ini"), ("INIFILE2", "PDcheck.ini")]:
            with self.subTest(file=file):
                self.assertEqual(restool("find", windows_path(UPDATER), rtype, "INIFILE")[1],
                                 f"{len(payload_bytes(file))}\t{zlib.crc32(payload_bytes(file)):08x}\n")
        self.assertEqual(len(payload_bytes("PDcheck.ini")), 16)

    def test_manifest_asks_for_administrator_rights_and_nothing_else(self):
        path = os.path.join(os.environ["WINEPREFIX"], "drive_c", "manifest.xml")
        self.assertEqual(restool("dump", windows_path(UPDATER), "#24", "#1", "C:\\manifest.xml")[0], 0)
        with open(path, "rb") as dumped:
            text = dumped.read()
        os.remove(path)
        self.assertFalse(text.startswith(b"\xef\xbb\xbf"))
        self.assertTrue(text.startswith(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'))
        root = ElementTree.fromstring(text)
        self.assertEqual(root.tag, ASM_V1 + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        identity, trust = list(root)
        self.assertEqual(identity.tag, ASM_V1 + "assemblyIdentity")
        self.assertEqual({k: v for k, v in identity.attrib.items() if k != "name"},
                         {"version": "1.0.0.0", "processorArchitecture": "X86", "type": "win32"})
        self.assertTrue(identity.attrib["name"])
        self.assertEqual(trust.tag, ASM_V3 + "trustInfo")
        path = [ASM_V3 + "security", ASM_V3 + "requestedPrivileges", ASM_V3 + "requestedExecutionLevel"]
        element = trust
        for tag in path:
            (element,) = list(element)
            self.assertEqual(element.tag, tag)
        self.assertEqual(element.attrib, {"level": "requireAdministrator", "uiAccess": "false"})

    def test_imports_only_system_libraries(self):
        dump = subprocess.run([os.environ["OBJDUMP"], "-p", str(UPDATER)], capture_output=True, text=True,
                              check=True).stdout
        imports = [line.split(":", 1)[1].strip() for line in dump.splitlines() if "DLL Name:" in line]
        self.assertEqual(sorted(imports), ["KERNEL32.dll", "msvcrt.dll"])


if __name__ == "__main__":
    unittest.main()
