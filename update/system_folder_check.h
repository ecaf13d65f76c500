#pragma once

// Whether the working directory is the Windows system folder or the one that
// 32-bit programs see in its place, however the path to it is spelled or
// whatever link leads there. The payloads bear the names of the system's own
// runtime libraries, so a run there would overwrite and then delete them.
bool WorkingDirectoryIsSystemFolder();
