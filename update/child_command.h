#pragma once

// Whether a command runs through the Windows command interpreter.
enum class ShellPrefix { No, Yes };

// One external command of the update sequence: an 8-bit ASCII text, run either
// as it stands or behind ShellCommandPrefix.
struct ChildCommand {
    const char* text;
    ShellPrefix prefix;
};

// Makes the interpreter carry out the one command behind it and end.
inline constexpr const char* ShellCommandPrefix = "Cmd.exe /C ";

// Starts the command as a child process that shares this console, waits until
// it has ended and releases it. A command that cannot be started is passed
// over; the child's exit code is never read.
//
// The command line is exactly ShellCommandPrefix and the text, or the text
// alone. The program that runs is never searched for: a command behind the
// prefix runs the interpreter of the Windows system folder, any other command
// the program that its first word names in the working directory. The updater
// runs elevated from folders such as Downloads, where a planted "Cmd.exe" or
// tool of the same name would otherwise run in its place.
void RunChildCommand(const ChildCommand& command);
