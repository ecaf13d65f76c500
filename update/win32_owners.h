#pragma once

#include <windows.h>

#include <memory>

// Closes a kernel handle when it goes out of scope. Holds either a valid handle
// or nothing: both null and INVALID_HANDLE_VALUE count as nothing.
class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle) noexcept
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~UniqueHandle() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// Frees memory that Windows allocated for the caller with LocalAlloc.
struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;
