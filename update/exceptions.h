/*
 * A small hierarchy of exceptions for payload writes. Only EResNotFound, EFCreateError and
 * EWriteError have public constructors. EStreamError, EFileStreamError and EFilerError inherit the
 * protected base constructor and exist only as bases. Each level overrides ClassName, so code
 * holding an Exception reference gets the most derived name.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The exceptions through which a payload write fails. Each carries the name of
// its class and a message made from its format.
class Exception {
public:
    virtual ~Exception() = default;

    // Virtual, so that an EWriteError reached through an Exception reference still reports
    // "EWriteError".
    virtual std::wstring_view ClassName() const noexcept { return L"Exception"; }
    const std::wstring& Message() const noexcept { return message_; }

protected:
    // The format with each "%s" replaced by the next argument, in order.
    Exception(std::wstring_view format, std::initializer_list<std::wstring_view> arguments);

private:
    std::wstring message_;
};

class EResNotFound : public Exception {
public:
    explicit EResNotFound(std::wstring_view resourceName)
        : Exception(L"Resource %s not found", {resourceName}) {}
    std::wstring_view ClassName() const noexcept override { return L"EResNotFound"; }
};

class EStreamError : public Exception {
public:
    std::wstring_view ClassName() const noexcept override { return L"EStreamError"; }

protected:
    using Exception::Exception;
};

class EFileStreamError : public EStreamError {
public:
    std::wstring_view ClassName() const noexcept override { return L"EFileStreamError"; }

protected:
    using EStreamError::EStreamError;
};

class EFCreateError : public EFileStreamError {
public:
    EFCreateError(std::wstring_view fullPath, std::wstring_view systemText)
        : EFileStreamError(L"Cannot create file \"%s\". %s", {fullPath, systemText}) {}
    std::wstring_view ClassName() const noexcept override { return L"EFCreateError"; }
};

class EFilerError : public EStreamError {
public:
    std::wstring_view ClassName() const noexcept override { return L"EFilerError"; }

protected:
    using EStreamError::EStreamError;
};

class EWriteError : public EFilerError {
public:
    // With no arguments the format comes back unchanged, since it holds no placeholder.
    EWriteError() : EFilerError(L"Stream write error", {}) {}
    std::wstring_view ClassName() const noexcept override { return L"EWriteError"; }
};
