#pragma once

#include <string_view>

class Exception;

// Each writes one line on standard error.

// The exception's class name, a colon, a blank and its message.
void ReportFailure(const Exception& failure);

// That the update does not run in the system folder given as the working
// directory, and where to start it instead.
void ReportSystemFolderRefused(std::wstring_view workingDirectory);
