// Test stand-in for programs the updater starts but which are never present
// in tests: the vendor flash tool, the notifier and the command interpreter.
// Every run appends a JSON record of how it was started, for the tests to
// check, then plays the role its own file name selects.
#include "crc32.h"
#include "tool_output.h"
#include "win32_owners.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

constexpr const wchar_t* logVariable = L"STANDIN_LOG";
constexpr const wchar_t* exitCodeVariable = L"STANDIN_EXIT_CODE";
// Set to anything, every role ends at once: the benchmark's children do no work.
constexpr const wchar_t* noopVariable = L"STANDIN_NOOP";
constexpr const wchar_t* noDefaultVariable = L"NoDefaultCurrentDirectoryInExePath";

constexpr std::wstring_view flashToolName = L"ITERHPGen.exe";
constexpr std::array<std::wstring_view, 2> notifierNames{L"Pellomar.exe", L"Pellomar_v2.exe"};

constexpr const wchar_t* dummyByteFile = L"dummyByte.ini";
constexpr const wchar_t* pdCheckFile = L"PDcheck.ini";
constexpr const wchar_t* writeResultFile = L"LogResult.txt";
constexpr const wchar_t* verifyResultFile = L"Fwver.txt";

constexpr std::string_view flashPrefix = "ITERHPGen stand-in: ";
constexpr std::string_view eol = "\r\n";

constexpr std::array<std::string_view, 6> pdCheckNames{
    "CheckPD", "FwVer Style", "ReDriver Set", "RWRBclock Set", "I2C Bus Set", "update the newest version"};

// FILETIME counts 100 ns ticks from 1601; the record wants Unix milliseconds.
constexpr std::uint64_t unixEpochAsFileTime = 116444736000000000ULL;
constexpr std::uint64_t ticksPerMillisecond = 10000;

// The notifier started by START may still be writing its record when the next
// child starts.
constexpr int logOpenAttempts = 200;
constexpr DWORD logRetryDelayMs = 10;

// The longest path Windows accepts, in characters.
constexpr DWORD longestPath = 32767;
constexpr DWORD readChunk = 64 * 1024;

// Owner of a directory search handle.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) noexcept : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// An empty value is still a value: only an unset variable gives nothing.
std::optional<std::wstring> environmentVariable(const wchar_t* name) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring{};
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring moduleFileName() {
    std::wstring name(longestPath, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), longestPath));
    return name;
}

std::wstring currentDirectory() {
    std::wstring dir(longestPath, L'\0');
    dir.resize(GetCurrentDirectoryW(longestPath, dir.data()));
    return dir;
}

std::wstring_view baseName(std::wstring_view path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::string hexByte(unsigned char c, std::string_view digits) { return {digits[c >> 4], digits[c & 0xF]}; }

// UTF-8 with JSON escaping; only ASCII needs it, as UTF-8 sequences are all
// bytes of 0x80 and above.
std::string jsonString(std::wstring_view text) {
    std::string out = "\"";
    for (const char c : ToUtf8(text)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00" + hexByte(static_cast<unsigned char>(c), "0123456789abcdef");
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

std::uint64_t unixMilliseconds(const FILETIME& ft) {
    const std::uint64_t ticks = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    return (ticks - unixEpochAsFileTime) / ticksPerMillisecond;
}

// Feeds every chunk of a file to the sink; false when it cannot be read.
template <typename Sink>
bool readFile(const std::wstring& path, Sink&& sink) {
    const UniqueHandle file{CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) return false;
    std::string buffer(readChunk, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), readChunk, &got, nullptr)) return false;
        if (got == 0) return true;
        sink(std::string_view{buffer.data(), got});
    }
}

std::optional<std::string> readWholeFile(const std::wstring& path) {
    std::string content;
    if (!readFile(path, [&content](std::string_view chunk) { content += chunk; })) return std::nullopt;
    return content;
}

// {"name":{"size":N,"crc32":N},...} for the regular files in dir. A file that
// cannot be read still appears, with its listed size and a null checksum.
std::string filesJson(std::wstring dir) {
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    std::string out = "{";
    WIN32_FIND_DATAW found{};
    const FindHandle search{FindFirstFileW((dir + L'*').c_str(), &found)};
    for (bool more = static_cast<bool>(search); more; more = FindNextFileW(search.get(), &found)) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (out != "{") out += ',';
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        const bool read = readFile(dir + found.cFileName, [&](std::string_view chunk) {
            size += chunk.size();
            crc = Crc32(chunk, crc);
        });
        if (!read) size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        out += jsonString(found.cFileName) + ":{\"size\":" + std::to_string(size) +
               ",\"crc32\":" + (read ? std::to_string(crc) : "null"s) + '}';
    }
    return out + '}';
}

std::string makeRecord(const FILETIME& started) {
    const std::wstring cwd = currentDirectory();
    const auto noDefault = environmentVariable(noDefaultVariable);
    return "{\"t\":" + std::to_string(unixMilliseconds(started)) +
           ",\"module\":" + jsonString(moduleFileName()) +
           ",\"cmdline\":" + jsonString(GetCommandLineW()) +
           ",\"cwd\":" + jsonString(cwd) +
           ",\"nodefault\":" + (noDefault ? jsonString(*noDefault) : "null"s) +
           ",\"files\":" + filesJson(cwd) + "}\n";
}

// One WriteFile on an append-only handle keeps records from overlapping
// processes whole.
void appendRecord(const std::wstring& logPath, const std::string& record) {
    for (int attempt = 0; attempt < logOpenAttempts; ++attempt) {
        const UniqueHandle log{CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (log) {
            DWORD written = 0;
            WriteFile(log.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
            return;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) return;
        Sleep(logRetryDelayMs);
    }
}

// Decimal with optional sign, taken modulo 2^32 as Windows exit codes are;
// anything else means "not given".
std::optional<int> parseExitCode(std::wstring_view text) {
    const bool negative = text.starts_with(L'-');
    if (negative || text.starts_with(L'+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (const wchar_t ch : text) {
        if (ch < L'0' || ch > L'9') return std::nullopt;
        value = value * 10 + (ch - L'0');
    }
    return static_cast<int>(static_cast<std::uint32_t>(negative ? -value : value));
}

void writeLine(const std::string& line) { WriteStd(STD_OUTPUT_HANDLE, line + std::string{eol}); }

void say(const std::string& line) { writeLine(std::string{flashPrefix} + line); }

bool writeTextFile(const wchar_t* path, const std::string& text) {
    const UniqueHandle file{
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    DWORD written = 0;
    return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// A settings line shows as its first character, or in hex when that is not printable.
std::string flag(std::string_view line) {
    if (line.empty()) return "(empty)";
    const auto c = static_cast<unsigned char>(line.front());
    if (c > 0x20 && c < 0x7F) return std::string(1, line.front());
    return "0x" + hexByte(c, "0123456789ABCDEF");
}

void reportDummyByte() {
    const auto content = readWholeFile(dummyByteFile);
    if (!content) {
        say("dummyByte.ini: missing");
        return;
    }
    say("dummyByte.ini: dummy byte "s + (content->starts_with('1') ? "0xFF" : "0x00"));
}

void reportPdCheck() {
    const auto content = readWholeFile(pdCheckFile);
    if (!content) {
        say("PDcheck.ini: missing");
        return;
    }
    std::vector<std::string_view> lines;
    for (std::string_view rest = *content; lines.size() < pdCheckNames.size();) {
        const auto end = rest.find(eol);
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + eol.size());
    }
    std::string text = "PDcheck.ini: ";
    if (lines.size() < pdCheckNames.size()) {
        say(text + "only " + std::to_string(lines.size()) + " lines, 6 expected");
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) text += ", ";
        text += std::string{pdCheckNames[i]} + '=' + flag(lines[i]);
    }
    say(text);
}

// "<address> <speed> <image> W" writes the image, "<address> <speed> V" reads
// the version; each leaves its result file in the working folder.
int runFlashTool(int argc, wchar_t* argv[]) {
    say("this is a test stand-in, not the vendor's flash tool");
    const bool write = argc == 5 && std::wstring_view{argv[4]} == L"W";
    const bool verify = argc == 4 && std::wstring_view{argv[3]} == L"V";
    const std::wstring_view speed = argc > 2 ? argv[2] : L"";
    if (!(write || verify) || (speed != L"0" && speed != L"1")) {
        say("usage: ITERHPGen.exe <address> <speed 0|1> <image> W  |  ITERHPGen.exe <address> <speed 0|1> V");
        return 1;
    }
    say("mode "s + (write ? "W" : "V") + ", slave address " + ToUtf8(argv[1]) + ", bus speed " +
        (speed == L"1" ? "1 (400 kHz fast mode)" : "0 (100 kHz standard mode)"));

    std::string result;
    if (write) {
        std::string image = "image " + ToUtf8(argv[3]);
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (GetFileAttributesExW(argv[3], GetFileExInfoStandard, &info) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            image += ", " + std::to_string((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) + " bytes";
        } else {
            image += " is missing";
        }
        say(image);
        result = "stand-in write run: " + image;
    } else {
        result = "stand-in firmware version 0.0.0";
    }
    result += eol;
    reportDummyByte();
    reportPdCheck();

    const wchar_t* resultFile = write ? writeResultFile : verifyResultFile;
    say((writeTextFile(resultFile, result) ? "wrote " : "could not write ") + ToUtf8(resultFile));
    return 0;
}

int runNotifier(std::wstring_view module) {
    writeLine("Notifier stand-in started: " + ToUtf8(module));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (environmentVariable(noopVariable)) return 0;

    FILETIME started{};
    GetSystemTimeAsFileTime(&started);

    if (const auto logPath = environmentVariable(logVariable); logPath && !logPath->empty()) {
        appendRecord(*logPath, makeRecord(started));
    }

    const std::wstring module = moduleFileName();
    const std::wstring_view name = baseName(module);
    int exitCode = 0;
    if (sameNameIgnoringCase(name, flashToolName)) {
        exitCode = runFlashTool(argc, argv);
    } else if (sameNameIgnoringCase(name, notifierNames[0]) || sameNameIgnoringCase(name, notifierNames[1])) {
        exitCode = runNotifier(module);
    }

    if (const auto text = environmentVariable(exitCodeVariable)) {
        if (const auto forced = parseExitCode(*text)) exitCode = *forced;
    }
    return exitCode;
}
