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

#include "crc32.h"
#include "tool_output.h"
#include "win32_owners.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Exit codes: 0 on success, 3 only when find or dump gets no match from the system lookup, and 2
// for every other failure, including usage errors.
constexpr int exit_ok = 0;
constexpr int exit_failure = 2;
constexpr int exit_not_found = 3;

// Shown on standard error with exit code 2 when no verb is given, or when the verb or its argument
// count matches none of the forms run accepts.
constexpr std::wstring_view usage_text =
    L"usage: restool list <exe> | find <exe> <type> <name> | "
    L"dump <exe> <type> <name> <outfile> | without <src> <dst> <type> | "
    L"replace <src> <dst> <type> <file>";

using Bytes = std::vector<std::uint8_t>;

// Adapts the byte vector to the string_view Crc32 takes; starting from 0 gives the zlib value that
// list and find print through hex8.
std::uint32_t crc32(const Bytes& bytes) {
    return Crc32({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// A failure carries its own exit code so "not found" can differ from errors.
struct Failure {
    std::wstring message;
    // Left at its default everywhere except find_resource's miss, which sets exit_not_found.
    int exit_code = exit_failure;
};

// Reads GetLastError before building the message, so the text describes the failing call and not
// whatever the string work or SystemMessage does. The Failure thrown here is caught in wmain.
[[noreturn]] void fail_with_last_error(const std::wstring& what) {
    const DWORD error = GetLastError();
    throw Failure{what + L": " + SystemMessage(error)};
}

void print(std::wstring_view text) { WriteStd(STD_OUTPUT_HANDLE, ToUtf8(text)); }

// Fixed width, lowercase, filled from the rightmost digit: 0xCBF43926 gives "cbf43926" and 0x1A
// gives "0000001a".
std::wstring hex8(std::uint32_t value) {
    constexpr std::wstring_view digits = L"0123456789abcdef";
    std::wstring text(8, L'0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
        value >>= 4;
    }
    return text;
}

// Only replace uses this, for the replacement file. Sizes above 0x7FFFFFFF are rejected so every
// remaining count fits the DWORD that ReadFile takes. The loop handles short reads. A read of 0
// bytes before the reported size is reached means the file got shorter.
Bytes read_file(const std::wstring& path) {
    const UniqueHandle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) fail_with_last_error(L"cannot open " + path);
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

// CREATE_ALWAYS truncates an existing file, and an empty span leaves an empty file. The loop
// handles partial writes, and a write of 0 bytes counts as failure so the loop cannot spin
// forever.
void write_file(const std::wstring& path, std::span<const std::uint8_t> bytes) {
    const UniqueHandle file{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) fail_with_last_error(L"cannot create " + path);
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

// The first call, with no buffer, returns the size including the terminator. The second returns
// the length without it, so a length not below needed means the result did not fit. DataModule
// passes this absolute path so the loader opens exactly this file rather than searching for a bare
// name.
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
    // IS_INTRESOURCE holds when the pointer carries a 16-bit id in its low word. Otherwise the
    // text is copied, so the ResId owns it after the enumeration callback returns.
    static ResId from_pointer(LPCWSTR pointer) {
        if (IS_INTRESOURCE(pointer)) {
            return ResId(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(pointer)));
        }
        return ResId(std::wstring(pointer));
    }


    // "#<decimal>" is a numeric id; anything else is kept as text verbatim.
    static ResId parse(std::wstring_view text) {
        // Examples: "#16" becomes id 16. "#" alone stays the text "#". "#1a" stops at 'a' and
        // stays text. "#70000" throws as soon as the running value passes 0xFFFF, which also keeps
        // the sum from overflowing.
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
        // An id is encoded in the pointer itself. A text pointer points into value_, so moving or
        // destroying this ResId invalidates it.
        if (const auto* id = std::get_if<WORD>(&value_)) return MAKEINTRESOURCEW(*id);
        return std::get<std::wstring>(value_).c_str();
    }

    std::wstring display() const {
        if (const auto* id = std::get_if<WORD>(&value_)) return L"#" + std::to_wstring(*id);
        return std::get<std::wstring>(value_);
    }

    // Resource texts are looked up without regard to case, so selection by type does the same.
    bool same_ignoring_case(const ResId& other) const {
        // Id and text never match: parse("3") is the text "3" and does not select id 3, which is
        // written "#3".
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
    // LOAD_LIBRARY_AS_DATAFILE maps the image without running its code. Copying is deleted so that
    // only one object ever calls FreeLibrary on the handle.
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

// One resource instance. Its bytes are copied out of the mapping, so entries stay usable after
// read_resources frees its DataModule on return.
struct Entry {
    ResId type;
    ResId name;
    WORD language;
    Bytes bytes;
};

// A zero-sized resource may lock to null; that case gives an empty vector instead of an error. Any
// other null lock fails.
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

// Each callback gets, as context, the address of the vector read_resources passed in. It returns
// TRUE so the enumeration continues.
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
    // The module must stay mapped through every enumeration and lookup below, since type.pointer()
    // and the HRSRC handles refer to it.
    const DataModule module(path);
    const HMODULE m = module.get();
    std::vector<Entry> entries;

    std::vector<ResId> types;
    // The reset lets a failed enumeration that leaves no error code count as empty, instead of
    // reading an error left over from an earlier call.
    SetLastError(ERROR_SUCCESS);
    if (!EnumResourceTypesW(m, collect_type, reinterpret_cast<LONG_PTR>(&types)) &&
        !empty_enumeration(GetLastError())) {
        fail_with_last_error(L"cannot enumerate resource types of " + path);
    }
    // Names are enumerated per type and languages per name. This nesting fixes the order that list
    // prints and that rewrite re-adds.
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
                // The exact language is requested, so each enumerated triple maps to its own
                // bytes.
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
    // FindResourceW takes the name before the type, the reverse of FindResourceExW, and the system
    // picks the language. A miss exits with code 3.
    const HRSRC found = FindResourceW(module.get(), name.pointer(), type.pointer());
    if (!found) throw Failure{L"not found", exit_not_found};
    return resource_bytes(module.get(), found, type.display() + L"/" + name.display());
}

// A pending rewrite of an executable's resources; dropped unless committed.
class ResourceUpdate {
public:
    // Passing TRUE drops all of the file's existing resources from the pending update, so rewrite
    // must re-add every entry it wants to keep.
    explicit ResourceUpdate(const std::wstring& path)
        : path_(path), handle_(BeginUpdateResourceW(path.c_str(), TRUE)) {
        if (!handle_) fail_with_last_error(L"cannot begin resource update of " + path);
    }
    ResourceUpdate(const ResourceUpdate&) = delete;
    ResourceUpdate& operator=(const ResourceUpdate&) = delete;
    // An update never committed is discarded with TRUE, leaving the file as CopyFileW made it.
    ~ResourceUpdate() {
        if (handle_) EndUpdateResourceW(handle_, TRUE);
    }

    // Wine stores no resource of 0 bytes: null data with size 0 means delete,
    // and data with size 0 fails.
    void add(const ResId& type, const ResId& name, WORD language, std::span<const std::uint8_t> bytes) {
        if (!UpdateResourceW(handle_, type.pointer(), name.pointer(), language,
                             const_cast<std::uint8_t*>(bytes.data()), static_cast<DWORD>(bytes.size()))) {
            fail_with_last_error(L"cannot store resource " + type.display() + L"/" +
                                 name.display() + L"/" + std::to_wstring(language));
        }
    }

    void commit() {
        // handle_ is cleared before EndUpdateResourceW, so the destructor never ends the same
        // update a second time, even when the commit fails and throws.
        const HANDLE handle = std::exchange(handle_, nullptr);
        if (!EndUpdateResourceW(handle, FALSE)) fail_with_last_error(L"cannot write resources of " + path_);
    }

private:
    std::wstring path_;
    HANDLE handle_;
};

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
    // Resources are read from src and the type is checked before dst is touched. A type with no
    // entries fails with exit code 2 and leaves no output.
    std::vector<Entry> entries = read_resources(src);
    bool matched = false;
    for (const auto& entry : entries) matched = matched || entry.type.same_ignoring_case(type);
    if (!matched) throw Failure{L"no resources of type " + type.display() + L" in " + src};

    // FALSE lets the copy overwrite an existing dst. The guard is built only after the copy
    // succeeds, so a failed copy never deletes a dst that was already there.
    if (!CopyFileW(src.c_str(), dst.c_str(), FALSE)) fail_with_last_error(L"cannot copy to " + dst);
    OutputGuard guard(dst);
    ResourceUpdate update(dst);
    // Entries of other types are re-added unchanged. For without, the transform drops every
    // matching entry. For replace, each matching name and language gets the same new bytes.
    for (auto& entry : entries) {
        if (entry.type.same_ignoring_case(type) && !transform(entry)) continue;
        update.add(entry.type, entry.name, entry.language, entry.bytes);
    }
    // The commit comes before keep. If it throws, the guard deletes the half-written dst.
    update.commit();
    guard.keep();
}

// args excludes the program name. A verb matches only with its exact argument count; anything else
// throws the usage Failure.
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
        // The replacement is read first, so a missing file fails before dst is created.
        const Bytes replacement = read_file(args[4]);
        rewrite(args[1], args[2], ResId::parse(args[3]), [&](Entry& entry) {
            // Example: if type #10 has two names, both end up holding this file's bytes.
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
        // The argc check skips argv[0] when present. With argc 0 the range is empty, and run
        // reports usage.
        const std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return run(args);
    } catch (const Failure& failure) {
        WriteStd(STD_ERROR_HANDLE, ToUtf8(failure.message + L"\n"));
        return failure.exit_code;
    } catch (const std::exception& error) {
        WriteStd(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
        return exit_failure;
    }
}
