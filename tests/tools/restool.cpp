// restool: inspects and rewrites the resources of a Windows executable so the
// tests can check what a build carries and craft damaged or altered copies.
//
//   restool list <exe>
//   restool find <exe> <type> <name>
//   restool dump <exe> <type> <name> <outfile>
//   restool without <src> <dst> <type>
//   restool replace <src> <dst> <type> <file>
//
// A type or name written as #<n> means the numeric id n.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 2;
constexpr int exit_not_found = 3;

constexpr std::wstring_view usage_text =
    L"usage: restool list <exe> | find <exe> <type> <name> | "
    L"dump <exe> <type> <name> <outfile> | without <src> <dst> <type> | "
    L"replace <src> <dst> <type> <file>";

using Bytes = std::vector<std::uint8_t>;

// The zlib CRC-32 (reflected polynomial 0xEDB88320), so the Python side can
// compare against zlib.crc32.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr auto crc_table = make_crc_table();

constexpr std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const auto b : bytes) {
        c = crc_table[(c ^ b) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

constexpr std::array<std::uint8_t, 9> crc_check_input{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(crc32(crc_check_input) == 0xCBF43926u);

// A failure carries its own exit code so "not found" can differ from errors.
struct Failure {
    std::wstring message;
    int exit_code = exit_failure;
};

std::wstring system_message(DWORD error) {
    std::array<wchar_t, 512> buffer{};
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    std::wstring text(buffer.data(), length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    // The reason must stay on one line.
    for (auto& ch : text) {
        if (ch == L'\r' || ch == L'\n') ch = L' ';
    }
    return L"error " + std::to_wstring(error) + (text.empty() ? L"" : L": " + text);
}

[[noreturn]] void fail_with_last_error(const std::wstring& what) {
    const DWORD error = GetLastError();
    throw Failure{what + L": " + system_message(error)};
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

// Raw writes on the std handle: no text-mode translation, so a pipe sees "\n".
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

void print(std::wstring_view text) { write_std(STD_OUTPUT_HANDLE, to_utf8(text)); }

std::wstring hex8(std::uint32_t value) {
    constexpr std::wstring_view digits = L"0123456789abcdef";
    std::wstring text(8, L'0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
        value >>= 4;
    }
    return text;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

Bytes read_file(const std::wstring& path) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail_with_last_error(L"cannot open " + path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) fail_with_last_error(L"cannot size " + path);
    if (size.QuadPart > 0x7FFFFFFF) throw Failure{L"file too large: " + path};
    Bytes bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                      &got, nullptr)) {
            fail_with_last_error(L"cannot read " + path);
        }
        if (got == 0) throw Failure{L"file shrank while reading: " + path};
        done += got;
    }
    return bytes;
}

void write_file(const std::wstring& path, std::span<const std::uint8_t> bytes) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail_with_last_error(L"cannot create " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr) ||
            written == 0) {
            fail_with_last_error(L"cannot write " + path);
        }
        done += written;
    }
}

std::wstring full_path(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) fail_with_last_error(L"bad path " + path);
    std::wstring result(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, result.data(), nullptr);
    if (length == 0 || length >= needed) fail_with_last_error(L"bad path " + path);
    result.resize(length);
    return result;
}

// A resource type or name: either a 16-bit id or a text.
class ResId {
public:
    static ResId from_pointer(LPCWSTR pointer) {
        if (IS_INTRESOURCE(pointer)) {
            return ResId(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(pointer)));
        }
        return ResId(std::wstring(pointer));
    }

    static ResId from_id(WORD id) { return ResId(id); }
    static ResId from_text(std::wstring text) { return ResId(std::move(text)); }

    // "#<decimal>" is a numeric id; anything else is kept as text verbatim.
    static ResId parse(std::wstring_view text) {
        if (text.size() > 1 && text.front() == L'#') {
            unsigned long value = 0;
            bool digits = true;
            for (const auto ch : text.substr(1)) {
                if (ch < L'0' || ch > L'9') {
                    digits = false;
                    break;
                }
                value = value * 10 + static_cast<unsigned long>(ch - L'0');
                if (value > 0xFFFF) throw Failure{L"id out of range: " + std::wstring(text)};
            }
            if (digits) return ResId(static_cast<WORD>(value));
        }
        return ResId(std::wstring(text));
    }

    // Valid as long as this object lives.
    LPCWSTR pointer() const {
        if (const auto* id = std::get_if<WORD>(&value_)) return MAKEINTRESOURCEW(*id);
        return std::get<std::wstring>(value_).c_str();
    }

    std::wstring display() const {
        if (const auto* id = std::get_if<WORD>(&value_)) return L"#" + std::to_wstring(*id);
        return std::get<std::wstring>(value_);
    }

    // Resource texts are looked up without regard to case, so selection by type does the same.
    bool same_ignoring_case(const ResId& other) const {
        if (value_.index() != other.value_.index()) return false;
        if (const auto* id = std::get_if<WORD>(&value_)) return *id == std::get<WORD>(other.value_);
        const auto& a = std::get<std::wstring>(value_);
        const auto& b = std::get<std::wstring>(other.value_);
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
    }

private:
    explicit ResId(std::variant<WORD, std::wstring> value) : value_(std::move(value)) {}
    std::variant<WORD, std::wstring> value_;
};

// The executable mapped as plain data: nothing of it runs.
class DataModule {
public:
    explicit DataModule(const std::wstring& path)
        : module_(LoadLibraryExW(full_path(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        if (!module_) fail_with_last_error(L"cannot load " + path);
    }
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;
    ~DataModule() { FreeLibrary(module_); }
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

struct Entry {
    ResId type;
    ResId name;
    WORD language;
    Bytes bytes;
};

Bytes resource_bytes(HMODULE module, HRSRC resource, const std::wstring& what) {
    const DWORD size = SizeofResource(module, resource);
    const HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded) fail_with_last_error(L"cannot load resource " + what);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (!data) {
        if (size == 0) return {};
        fail_with_last_error(L"cannot lock resource " + what);
    }
    return Bytes(data, data + size);
}

// An enumeration that finds nothing fails with one of these; Wine, on an empty
// resource directory, fails without setting any error at all.
bool empty_enumeration(DWORD error) {
    return error == ERROR_SUCCESS || error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
           error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_RESOURCE_LANG_NOT_FOUND;
}

BOOL CALLBACK collect_type(HMODULE, LPWSTR type, LONG_PTR context) {
    reinterpret_cast<std::vector<ResId>*>(context)->push_back(ResId::from_pointer(type));
    return TRUE;
}

BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR context) {
    reinterpret_cast<std::vector<ResId>*>(context)->push_back(ResId::from_pointer(name));
    return TRUE;
}

BOOL CALLBACK collect_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) {
    reinterpret_cast<std::vector<WORD>*>(context)->push_back(language);
    return TRUE;
}

// Every (type, name, language) with its bytes, in enumeration order.
std::vector<Entry> read_resources(const std::wstring& path) {
    const DataModule module(path);
    const HMODULE m = module.get();
    std::vector<Entry> entries;

    std::vector<ResId> types;
    SetLastError(ERROR_SUCCESS);
    if (!EnumResourceTypesW(m, collect_type, reinterpret_cast<LONG_PTR>(&types)) &&
        !empty_enumeration(GetLastError())) {
        fail_with_last_error(L"cannot enumerate resource types of " + path);
    }
    for (const auto& type : types) {
        std::vector<ResId> names;
        SetLastError(ERROR_SUCCESS);
        if (!EnumResourceNamesW(m, type.pointer(), collect_name, reinterpret_cast<LONG_PTR>(&names)) &&
            !empty_enumeration(GetLastError())) {
            fail_with_last_error(L"cannot enumerate names of type " + type.display());
        }
        for (const auto& name : names) {
            std::vector<WORD> languages;
            SetLastError(ERROR_SUCCESS);
            if (!EnumResourceLanguagesW(m, type.pointer(), name.pointer(), collect_language,
                                        reinterpret_cast<LONG_PTR>(&languages)) &&
                !empty_enumeration(GetLastError())) {
                fail_with_last_error(L"cannot enumerate languages of " + type.display() + L"/" +
                                     name.display());
            }
            for (const auto language : languages) {
                const std::wstring what =
                    type.display() + L"/" + name.display() + L"/" + std::to_wstring(language);
                const HRSRC found = FindResourceExW(m, type.pointer(), name.pointer(), language);
                if (!found) fail_with_last_error(L"cannot find enumerated resource " + what);
                entries.push_back(Entry{type, name, language, resource_bytes(m, found, what)});
            }
        }
    }
    return entries;
}

// Whatever the system itself returns for an unqualified lookup.
Bytes find_resource(const std::wstring& path, const ResId& type, const ResId& name) {
    const DataModule module(path);
    const HRSRC found = FindResourceW(module.get(), name.pointer(), type.pointer());
    if (!found) throw Failure{L"not found", exit_not_found};
    return resource_bytes(module.get(), found, type.display() + L"/" + name.display());
}

// A pending rewrite of an executable's resources; dropped unless committed.
class ResourceUpdate {
public:
    explicit ResourceUpdate(const std::wstring& path)
        : path_(path), handle_(BeginUpdateResourceW(path.c_str(), TRUE)) {
        if (!handle_) fail_with_last_error(L"cannot begin resource update of " + path);
    }
    ResourceUpdate(const ResourceUpdate&) = delete;
    ResourceUpdate& operator=(const ResourceUpdate&) = delete;
    ~ResourceUpdate() {
        if (handle_) EndUpdateResourceW(handle_, TRUE);
    }

    // Wine refuses to store an empty resource (null data with size 0 means
    // delete, and size 0 with data fails), so an empty one goes in as a single
    // placeholder byte and its size is set to 0 afterwards by truncate_resource.
    void add(const ResId& type, const ResId& name, WORD language, std::span<const std::uint8_t> bytes) {
        static constexpr std::array<std::uint8_t, 1> placeholder{0};
        const auto data = bytes.empty() ? std::span<const std::uint8_t>(placeholder) : bytes;
        if (!UpdateResourceW(handle_, type.pointer(), name.pointer(), language,
                             const_cast<std::uint8_t*>(data.data()), static_cast<DWORD>(data.size()))) {
            fail_with_last_error(L"cannot store resource " + type.display() + L"/" +
                                 name.display() + L"/" + std::to_wstring(language));
        }
    }

    void commit() {
        const HANDLE handle = std::exchange(handle_, nullptr);
        if (!EndUpdateResourceW(handle, FALSE)) fail_with_last_error(L"cannot write resources of " + path_);
    }

private:
    std::wstring path_;
    HANDLE handle_;
};

// Reads a little-endian structure out of an image, refusing to run past its end.
template <typename T>
T read_at(std::span<const std::uint8_t> image, std::size_t offset) {
    if (offset > image.size() || image.size() - offset < sizeof(T)) {
        throw Failure{L"malformed image: offset out of range"};
    }
    T value;
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

// File offset of the root directory of the resource tree.
std::size_t locate_resources(std::span<const std::uint8_t> image) {
    const auto dos = read_at<IMAGE_DOS_HEADER>(image, 0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE) throw Failure{L"malformed image: no MZ header"};
    const auto nt_offset = static_cast<std::size_t>(dos.e_lfanew);
    if (read_at<DWORD>(image, nt_offset) != IMAGE_NT_SIGNATURE) throw Failure{L"malformed image: no PE header"};
    const auto file_header = read_at<IMAGE_FILE_HEADER>(image, nt_offset + sizeof(DWORD));
    const std::size_t optional_offset = nt_offset + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);

    IMAGE_DATA_DIRECTORY directory{};
    const auto magic = read_at<WORD>(image, optional_offset);
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        const auto optional = read_at<IMAGE_OPTIONAL_HEADER64>(image, optional_offset);
        if (optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE) throw Failure{L"image has no resources"};
        directory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        const auto optional = read_at<IMAGE_OPTIONAL_HEADER32>(image, optional_offset);
        if (optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE) throw Failure{L"image has no resources"};
        directory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else {
        throw Failure{L"malformed image: unknown optional header"};
    }

    const std::size_t sections_offset = optional_offset + file_header.SizeOfOptionalHeader;
    for (WORD i = 0; i < file_header.NumberOfSections; ++i) {
        const auto section =
            read_at<IMAGE_SECTION_HEADER>(image, sections_offset + i * sizeof(IMAGE_SECTION_HEADER));
        const DWORD extent = std::max<DWORD>(section.Misc.VirtualSize, section.SizeOfRawData);
        if (directory.VirtualAddress >= section.VirtualAddress &&
            directory.VirtualAddress - section.VirtualAddress < extent) {
            return section.PointerToRawData + (directory.VirtualAddress - section.VirtualAddress);
        }
    }
    throw Failure{L"image has no resource section"};
}

// Finds, in one directory of the resource tree, the entry for a type or name
// (or, with want_language, for a language) and returns its raw OffsetToData.
std::optional<DWORD> directory_child(std::span<const std::uint8_t> image, std::size_t root_offset,
                                     std::size_t directory_offset, const ResId* want_id,
                                     WORD want_language) {
    const auto directory = read_at<IMAGE_RESOURCE_DIRECTORY>(image, directory_offset);
    const std::size_t count =
        static_cast<std::size_t>(directory.NumberOfNamedEntries) + directory.NumberOfIdEntries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry_offset = directory_offset + sizeof(IMAGE_RESOURCE_DIRECTORY) +
                                         i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
        const auto key = read_at<DWORD>(image, entry_offset);
        const auto target = read_at<DWORD>(image, entry_offset + sizeof(DWORD));
        if (!want_id) {
            if ((key & IMAGE_RESOURCE_NAME_IS_STRING) == 0 && key == want_language) return target;
            continue;
        }
        ResId id = ResId::from_id(static_cast<WORD>(key));
        if (key & IMAGE_RESOURCE_NAME_IS_STRING) {
            const std::size_t text_offset = root_offset + (key & ~IMAGE_RESOURCE_NAME_IS_STRING);
            const auto length = read_at<WORD>(image, text_offset);
            std::wstring text(length, L'\0');
            for (WORD k = 0; k < length; ++k) {
                text[k] = static_cast<wchar_t>(read_at<WORD>(image, text_offset + sizeof(WORD) * (1u + k)));
            }
            id = ResId::from_text(std::move(text));
        }
        if (id.same_ignoring_case(*want_id)) return target;
    }
    return std::nullopt;
}

// Sets the recorded size of one resource to 0 in the image file at path.
void truncate_resource(const std::wstring& path, const Entry& entry) {
    Bytes image = read_file(path);
    const std::size_t root_offset = locate_resources(image);
    const std::wstring what = entry.type.display() + L"/" + entry.name.display() + L"/" +
                              std::to_wstring(entry.language);

    std::size_t offset = root_offset;
    const std::array<const ResId*, 3> levels{&entry.type, &entry.name, nullptr};
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const auto target = directory_child(image, root_offset, offset, levels[level], entry.language);
        if (!target) throw Failure{L"written image lacks resource " + what};
        const bool is_directory = (*target & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0;
        if (is_directory != (level + 1 < levels.size())) throw Failure{L"malformed resource tree at " + what};
        offset = root_offset + (*target & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY);
    }
    auto data_entry = read_at<IMAGE_RESOURCE_DATA_ENTRY>(image, offset);
    data_entry.Size = 0;
    std::memcpy(image.data() + offset, &data_entry, sizeof(data_entry));
    write_file(path, image);
}

// Removes a half-made output unless the rewrite got through.
class OutputGuard {
public:
    explicit OutputGuard(const std::wstring& path) : path_(path) {}
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;
    ~OutputGuard() {
        if (!kept_) DeleteFileW(path_.c_str());
    }
    void keep() { kept_ = true; }

private:
    std::wstring path_;
    bool kept_ = false;
};

// Rebuilds dst as a copy of src whose resources are src's, each passed through
// transform (which may drop an entry by returning false).
template <typename Transform>
void rewrite(const std::wstring& src, const std::wstring& dst, const ResId& type, Transform transform) {
    std::vector<Entry> entries = read_resources(src);
    bool matched = false;
    for (const auto& entry : entries) matched = matched || entry.type.same_ignoring_case(type);
    if (!matched) throw Failure{L"no resources of type " + type.display() + L" in " + src};

    if (!CopyFileW(src.c_str(), dst.c_str(), FALSE)) fail_with_last_error(L"cannot copy to " + dst);
    OutputGuard guard(dst);
    std::vector<const Entry*> empty;
    {
        ResourceUpdate update(dst);
        for (auto& entry : entries) {
            if (entry.type.same_ignoring_case(type) && !transform(entry)) continue;
            update.add(entry.type, entry.name, entry.language, entry.bytes);
            if (entry.bytes.empty()) empty.push_back(&entry);
        }
        update.commit();
    }
    for (const auto* entry : empty) truncate_resource(dst, *entry);
    guard.keep();
}

int run(std::span<const std::wstring> args) {
    const auto usage = [] { return Failure{std::wstring(usage_text)}; };
    if (args.empty()) throw usage();
    const std::wstring& verb = args[0];

    if (verb == L"list" && args.size() == 2) {
        for (const auto& entry : read_resources(args[1])) {
            print(entry.type.display() + L"\t" + entry.name.display() + L"\t" +
                  std::to_wstring(entry.language) + L"\t" + std::to_wstring(entry.bytes.size()) +
                  L"\t" + hex8(crc32(entry.bytes)) + L"\n");
        }
        return exit_ok;
    }
    if (verb == L"find" && args.size() == 4) {
        const Bytes bytes = find_resource(args[1], ResId::parse(args[2]), ResId::parse(args[3]));
        print(std::to_wstring(bytes.size()) + L"\t" + hex8(crc32(bytes)) + L"\n");
        return exit_ok;
    }
    if (verb == L"dump" && args.size() == 5) {
        const Bytes bytes = find_resource(args[1], ResId::parse(args[2]), ResId::parse(args[3]));
        write_file(args[4], bytes);
        return exit_ok;
    }
    if (verb == L"without" && args.size() == 4) {
        rewrite(args[1], args[2], ResId::parse(args[3]), [](Entry&) { return false; });
        return exit_ok;
    }
    if (verb == L"replace" && args.size() == 5) {
        const Bytes replacement = read_file(args[4]);
        rewrite(args[1], args[2], ResId::parse(args[3]), [&](Entry& entry) {
            entry.bytes = replacement;
            return true;
        });
        return exit_ok;
    }
    throw usage();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        const std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return run(args);
    } catch (const Failure& failure) {
        write_std(STD_ERROR_HANDLE, to_utf8(failure.message + L"\n"));
        return failure.exit_code;
    } catch (const std::exception& error) {
        write_std(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
        return exit_failure;
    }
}
