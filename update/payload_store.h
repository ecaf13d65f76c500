#pragma once

#include <array>

// One file that the updater carries as a resource of its own executable.
struct Payload {
    const char* resourceName;
    const char* resourceType;  // every payload has a type of its own
    const char* fileName;      // bare: resolved against the working directory
};

// In the order in which the payloads are written and deleted. The resource
// script stores the same texts in upper case.
inline constexpr std::array<Payload, 8> PayloadTable{{
    // Resource name  Resource type   Output file name
    {"iodriver",      "DLLfile1",     "msvcp140.dll"},
    {"iodriver",      "DLLfile2",     "ucrtbase.dll"},
    {"iodriver",      "DLLfile3",     "vccorlib140.dll"},
    {"iodriver",      "DLLfile4",     "vcruntime140.dll"},
    {"inifile",       "INIfile1",     "dummyByte.ini"},
    {"inifile",       "INIfile2",     "PDcheck.ini"},
    {"BINARYfile",    "BINARYfile1",  "Quenvaro.bin"},
    {"EXEfile",       "EXEfile1",     "ITERHPGen.exe"},
}};

// Copies the payload byte for byte into its file, creating or emptying it
// first, and closes the file. Throws EResNotFound before the file is touched
// when the resource is missing, EFCreateError when the file cannot be created
// and EWriteError when its bytes cannot all be written.
void WritePayload(const Payload& payload);

// Deletes every payload file; a file that cannot be deleted stays.
void DeletePayloadFiles();
