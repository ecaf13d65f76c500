// holdfile: opens a file with no sharing allowed and keeps it open until its
// standard input ends, so a test can check how another program copes with a
// file it cannot open.
//
//   holdfile <path>
//
// Prints "held" once the file is open; closes it when standard input reaches
// end of file.

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 2;

std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

// Raw writes on the std handle: no buffering to flush and no "\r" added.
void write_std(DWORD which, std::string_view text) {
    const HANDLE handle = GetStdHandle(which);
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

std::wstring system_message(DWORD error) {
    std::array<wchar_t, 512> buffer{};
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    std::wstring text(buffer.data(), length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    for (auto& ch : text) {
        if (ch == L'\r' || ch == L'\n') ch = L' ';
    }
    return L"error " + std::to_wstring(error) + (text.empty() ? L"" : L": " + text);
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Returns when the writer closes the pipe (or input fails in any other way).
void wait_for_end_of_input() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::array<char, 256> buffer{};
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) {
            return;
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        write_std(STD_ERROR_HANDLE, "usage: holdfile <path>\n");
        return exit_failure;
    }
    const std::wstring path = argv[1];
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        write_std(STD_ERROR_HANDLE,
                  to_utf8(L"cannot open " + path + L": " + system_message(error) + L"\n"));
        return exit_failure;
    }
    write_std(STD_OUTPUT_HANDLE, "held\n");
    wait_for_end_of_input();
    return exit_ok;
}
