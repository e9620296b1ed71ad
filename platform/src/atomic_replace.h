#pragma once

// The temporary-file-and-rename step shared by WriteFileAtomically and
// CopyFileA.

#include <functional>
#include <string>

#include "win32/types.h"

namespace qm::platform {

// Creates a temporary file beside `path`, lets `fill` write it (returning 0
// or an errno), gives it `mode`, flushes it to disk and renames it over
// `path`. Returns 0, or the errno of the first failure, after removing the
// temporary file; `path` is then as it was.
int ReplaceFile(const std::string& path, unsigned int mode, const std::function<int(int fd)>& fill);

// Writes all of `size` bytes to `fd`; 0 or an errno.
int WriteAll(int fd, const char* data, size_t size);

// The error GetLastError should report for an ENOENT on `path`: a missing
// last component or a missing folder on the way.
DWORD MissingPathError(const std::string& path);

}  // namespace qm::platform
