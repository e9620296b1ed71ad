#pragma once

// Files and folders.
//
// Paths use "/" and are handed to the file system as the bytes given (the
// same rule as LoadLibraryA). Failures set GetLastError: ERROR_FILE_NOT_FOUND
// when the last component is missing, ERROR_PATH_NOT_FOUND when a folder on
// the way is, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS, ERROR_DISK_FULL ...

#include <string>
#include <string_view>

#include "win32/types.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;

struct SECURITY_ATTRIBUTES;

// One folder (mode 0777 less the process's umask); the folder above must
// exist. ERROR_ALREADY_EXISTS when the name is taken.
BOOL CreateDirectoryA(LPCSTR path, const SECURITY_ATTRIBUTES* security);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise; ERROR_DIRECTORY
// when the path is not a folder).
BOOL RemoveDirectoryA(LPCSTR path);
// FILE_ATTRIBUTE_DIRECTORY for a folder; otherwise FILE_ATTRIBUTE_NORMAL, or
// FILE_ATTRIBUTE_READONLY when the owner may not write it. Links are
// followed. INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD GetFileAttributesA(LPCSTR path);
// Removes a file (a link itself, never its target); ERROR_ACCESS_DENIED for
// a folder.
BOOL DeleteFileA(LPCSTR path);
// Copies a regular file with its permission bits. With failIfExists an
// existing target gives ERROR_FILE_EXISTS; otherwise the copy is written
// beside the target and renamed over it, so an existing target is replaced
// whole or not at all (also when it is a running program).
BOOL CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists);
// Renames within one file system (ERROR_NOT_SAME_DEVICE across). Without
// MOVEFILE_REPLACE_EXISTING an existing target gives ERROR_ALREADY_EXISTS.
BOOL MoveFileExA(LPCSTR existingFile, LPCSTR newFile, DWORD flags);

namespace qm::platform {

// Creates every missing folder of `path` level by level from the left: each
// prefix that ends before a "/" (after the first character), then the whole
// path unless it ends with "/". A level that exists must be a folder. False
// for an empty path or when any level can neither be found nor created.
bool CreateFolderPath(const std::string& path);

// True when `path` names an existing file (anything but a folder), links
// followed.
bool FileExists(const std::string& path);
// True when `path` names an existing folder, links followed.
bool FolderExists(const std::string& path);

// Replaces the file at `path` with `bytes` so that readers and a crash see
// either the old file whole or the new one whole: the bytes go to a new
// temporary file in the same folder, which is given exactly `mode` (e.g.
// 0600 for files holding personal data), flushed to disk and renamed over
// `path`. A link at `path` is replaced, not followed. On failure the old
// file is untouched, the temporary file is removed and false is returned.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned int mode);

// Deletes the folder `path` with everything in it. Links inside are removed
// as links; their targets are never entered. Refuses (false,
// ERROR_INVALID_PARAMETER) an empty or relative path and the root folder. A
// path that does not exist counts as deleted.
bool DeleteFolderTree(const std::string& path);

}  // namespace qm::platform
