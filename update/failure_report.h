#pragma once

class Exception;

// Writes one line on standard error: the exception's class name, a colon, a
// blank and its message.
void ReportFailure(const Exception& failure);
