// Test stand-in for programs the updater starts but which are never present
// in tests: the vendor flash tool, the notifier and the command interpreter.
// Every run appends a JSON record of how it was started, for the tests to
// check, then plays the role its own file name selects.
//
// A padded copy of this program must fit the flash tool's file size, so it
// stays small: nothing here throws, and the standard string classes are
// avoided because they pull the C++ exception runtime into a static build.
#include "crc32.h"
#include "win32_owners.h"

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>


namespace {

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

// Growable character buffer on the process heap, always zero-terminated.
// Running out of memory ends the process: a stand-in has nothing to recover.
template <typename Char>
class Buffer {
public:
    using View = std::basic_string_view<Char>;

    Buffer() = default;
    explicit Buffer(View text) { *this += text; }
    ~Buffer() {
        if (data_) HeapFree(GetProcessHeap(), 0, data_);
    }
    Buffer(Buffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer& operator=(Buffer&&) = delete;

    Char* data() {
        reserve(size_);
        data_[size_] = Char{};
        return data_;
    }
    const Char* c_str() const noexcept { return data_ ? data_ : emptyText(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Char back() const noexcept { return data_[size_ - 1]; }
    View view() const noexcept { return View{c_str(), size_}; }

    // Grows with zeros or shrinks.
    void resize(std::size_t n) {
        reserve(n);
        for (std::size_t i = size_; i < n; ++i) data_[i] = Char{};
        size_ = n;
        data_[size_] = Char{};
    }

    Buffer& operator+=(View text) {
        reserve(size_ + text.size());
        for (const Char c : text) data_[size_++] = c;
        data_[size_] = Char{};
        return *this;
    }

    Buffer& operator+=(Char c) { return *this += View{&c, 1}; }

private:
    static const Char* emptyText() noexcept {
        static constexpr Char nothing{};
        return &nothing;
    }

    void reserve(std::size_t n) {
        if (n < capacity_) return;
        std::size_t capacity = capacity_ ? capacity_ : 64;
        while (capacity <= n) capacity *= 2;
        const HANDLE heap = GetProcessHeap();
        void* grown = data_ ? HeapReAlloc(heap, 0, data_, capacity * sizeof(Char))
                            : HeapAlloc(heap, 0, capacity * sizeof(Char));
        if (!grown) ExitProcess(ERROR_NOT_ENOUGH_MEMORY);
        data_ = static_cast<Char*>(grown);
        capacity_ = capacity;
    }

    Char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

using Text = Buffer<char>;
using WideText = Buffer<wchar_t>;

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

// A log shared by several processes may be briefly held by another writer.
constexpr int logOpenAttempts = 200;
constexpr DWORD logRetryDelayMs = 10;

constexpr DWORD readChunk = 64 * 1024;


std::optional<WideText> environmentVariable(const wchar_t* name) {
    WideText value;
    value.resize(64);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            value.resize(0);
            return value;
        }
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

WideText moduleFileName() {
    WideText name;
    name.resize(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

WideText currentDirectory() {
    WideText dir;
    for (DWORD need = GetCurrentDirectoryW(0, nullptr); need != 0;) {
        dir.resize(need);
        const DWORD n = GetCurrentDirectoryW(need, dir.data());
        if (n < need) {
            dir.resize(n);
            return dir;
        }
        need = n;
    }
    dir.resize(0);
    return dir;
}

std::wstring_view baseName(std::wstring_view path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos) return path;
    path.remove_prefix(slash + 1);
    return path;
}

bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

void appendCodePoint(Text& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Converts UTF-16 to UTF-8 and, when asked, applies JSON string escaping.
// Unpaired surrogates become U+FFFD so the output is always valid UTF-8.
void appendText(Text& out, std::wstring_view text, bool json) {
    constexpr std::string_view hex = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00U);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (json && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (json && c < 0x20) {
            switch (c) {
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        } else {
            appendCodePoint(out, c);
        }
    }
}

void appendUtf8(Text& out, std::wstring_view text) { appendText(out, text, false); }

void appendJsonString(Text& out, std::wstring_view text) {
    out += '"';
    appendText(out, text, true);
    out += '"';
}

void appendDecimal(Text& out, std::uint64_t value) {
    std::array<char, 20> digits{};
    std::size_t start = digits.size();
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out += std::string_view{digits.data() + start, digits.size() - start};
}

std::uint64_t unixMilliseconds(const FILETIME& ft) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (ticks - unixEpochAsFileTime) / ticksPerMillisecond;
}

UniqueHandle openForReading(const wchar_t* path) {
    return UniqueHandle{CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
}

// Feeds every chunk of a file to the sink; false when it cannot be read.
template <typename Sink>
bool readFile(const wchar_t* path, Sink&& sink) {
    const UniqueHandle file = openForReading(path);
    if (!file) return false;
    Text buffer;
    buffer.resize(readChunk);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.data(), readChunk, &got, nullptr)) return false;
        if (got == 0) return true;
        sink(std::string_view{buffer.data(), got});
    }
}

std::optional<Text> readWholeFile(const wchar_t* path) {
    Text content;
    if (!readFile(path, [&content](std::string_view chunk) { content += chunk; })) return std::nullopt;
    return content;
}

// Regular files only; a file that cannot be read still appears, with its
// directory-listed size and a null checksum.
void appendFiles(Text& out, std::wstring_view dir) {
    WideText prefix{dir};
    if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
    WideText pattern{prefix.view()};
    pattern += L'*';
    out += '{';
    WIN32_FIND_DATAW found{};
    const FindHandle search{FindFirstFileW(pattern.c_str(), &found)};
    bool first = true;
    for (bool more = static_cast<bool>(search); more; more = FindNextFileW(search.get(), &found) != FALSE) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!first) out += ',';
        first = false;
        appendJsonString(out, found.cFileName);
        out += ":{\"size\":";
        WideText path{prefix.view()};
        path += found.cFileName;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        if (readFile(path.c_str(), [&](std::string_view chunk) {
                size += chunk.size();
                crc = Crc32(chunk, crc);
            })) {
            appendDecimal(out, size);
            out += ",\"crc32\":";
            appendDecimal(out, crc);
        } else {
            appendDecimal(out, (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
            out += ",\"crc32\":null";
        }
        out += '}';
    }
    out += '}';
}

Text makeRecord(const FILETIME& started) {
    Text out;
    out += "{\"t\":";
    appendDecimal(out, unixMilliseconds(started));
    out += ",\"module\":";
    appendJsonString(out, moduleFileName().view());
    out += ",\"cmdline\":";
    appendJsonString(out, GetCommandLineW());
    const WideText cwd = currentDirectory();
    out += ",\"cwd\":";
    appendJsonString(out, cwd.view());
    out += ",\"nodefault\":";
    if (const auto value = environmentVariable(noDefaultVariable)) {
        appendJsonString(out, value->view());
    } else {
        out += "null";
    }
    out += ",\"files\":";
    appendFiles(out, cwd.view());
    out += "}\n";
    return out;
}

// One WriteFile on an append-only handle keeps records from concurrent
// processes whole.
void appendRecord(const wchar_t* logPath, const Text& record) {
    for (int attempt = 0; attempt < logOpenAttempts; ++attempt) {
        const UniqueHandle log{CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (log) {
            DWORD written = 0;
            WriteFile(log.get(), record.c_str(), static_cast<DWORD>(record.size()), &written, nullptr);
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return;
        Sleep(logRetryDelayMs);
    }
}

// Decimal with optional sign; anything else means "not given".
std::optional<int> parseExitCode(std::wstring_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (const wchar_t ch : text) {
        if (ch < L'0' || ch > L'9') return std::nullopt;
        value = value * 10 + (ch - L'0');
    }
    return static_cast<int>(static_cast<std::uint32_t>(negative ? -value : value));
}

// Raw bytes to whatever standard output is (console, pipe or file).
void writeStdout(const Text& text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void say(std::initializer_list<std::string_view> parts) {
    Text line{flashPrefix};
    for (const auto part : parts) line += part;
    line += eol;
    writeStdout(line);
}

bool writeTextFile(const wchar_t* path, const Text& text) {
    const UniqueHandle file{
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void appendFlag(Text& out, std::string_view line) {
    if (line.empty()) {
        out += "(empty)";
        return;
    }
    const auto c = static_cast<unsigned char>(line.front());
    if (c > 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    constexpr std::string_view hex = "0123456789ABCDEF";
    out += "0x";
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

void reportDummyByte() {
    const auto content = readWholeFile(dummyByteFile);
    if (!content) {
        say({"dummyByte.ini: missing"});
        return;
    }
    say({"dummyByte.ini: dummy byte ", !content->empty() && content->view().front() == '1' ? "0xFF" : "0x00"});
}

void reportPdCheck() {
    const auto content = readWholeFile(pdCheckFile);
    if (!content) {
        say({"PDcheck.ini: missing"});
        return;
    }
    std::array<std::string_view, pdCheckNames.size()> lines{};
    std::size_t count = 0;
    std::string_view rest = content->view();
    while (count < lines.size()) {
        const auto end = rest.find(eol);
        lines[count++] = std::string_view{rest.data(), end == std::string_view::npos ? rest.size() : end};
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + eol.size());
    }
    Text text{"PDcheck.ini: "};
    if (count < lines.size()) {
        text += "only ";
        appendDecimal(text, count);
        text += " lines, 6 expected";
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != 0) text += ", ";
            text += pdCheckNames[i];
            text += '=';
            appendFlag(text, lines[i]);
        }
    }
    say({text.view()});
}

int runFlashTool(int argc, wchar_t* argv[]) {
    say({"this is a test stand-in, not the vendor's flash tool"});
    const bool write = argc == 5 && std::wstring_view{argv[4]} == L"W";
    const bool verify = argc == 4 && std::wstring_view{argv[3]} == L"V";
    const std::wstring_view speed = argc > 2 ? argv[2] : L"";
    if (!(write || verify) || (speed != L"0" && speed != L"1")) {
        say({"usage: ITERHPGen.exe <address> <speed 0|1> <image> W  |  ITERHPGen.exe <address> <speed 0|1> V"});
        return 1;
    }
    Text address;
    appendUtf8(address, argv[1]);
    say({"mode ", write ? "W" : "V", ", slave address ", address.view(), ", bus speed ",
         speed == L"1" ? "1 (400 kHz fast mode)" : "0 (100 kHz standard mode)"});

    Text result;
    if (write) {
        Text image{"image "};
        appendUtf8(image, argv[3]);
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (GetFileAttributesExW(argv[3], GetFileExInfoStandard, &info) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            image += ", ";
            appendDecimal(image, (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
            image += " bytes";
        } else {
            image += " is missing";
        }
        say({image.view()});
        result += "stand-in write run: ";
        result += image.view();
    } else {
        result += "stand-in firmware version 0.0.0";
    }
    result += eol;
    reportDummyByte();
    reportPdCheck();

    const wchar_t* resultFile = write ? writeResultFile : verifyResultFile;
    Text resultName;
    appendUtf8(resultName, resultFile);
    say({writeTextFile(resultFile, result) ? "wrote " : "could not write ", resultName.view()});
    return 0;
}

int runNotifier(std::wstring_view module) {
    Text line{"Notifier stand-in started: "};
    appendUtf8(line, module);
    line += eol;
    writeStdout(line);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (environmentVariable(noopVariable)) return 0;

    FILETIME started{};
    GetSystemTimeAsFileTime(&started);

    if (const auto logPath = environmentVariable(logVariable); logPath && !logPath->empty()) {
        appendRecord(logPath->c_str(), makeRecord(started));
    }

    const WideText module = moduleFileName();
    const std::wstring_view name = baseName(module.view());
    int exitCode = 0;
    if (sameNameIgnoringCase(name, flashToolName)) {
        exitCode = runFlashTool(argc, argv);
    } else if (sameNameIgnoringCase(name, notifierNames[0]) || sameNameIgnoringCase(name, notifierNames[1])) {
        exitCode = runNotifier(module.view());
    }

    if (const auto text = environmentVariable(exitCodeVariable)) {
        if (const auto forced = parseExitCode(text->view())) exitCode = *forced;
    }
    return exitCode;
}
