#include "win32/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "atomic_replace.h"
#include "posix_error.h"

namespace {

using qm::platform::MissingPathError;
using qm::platform::Win32ErrorFromErrno;

bool Valid(LPCSTR path) {
  if (path && *path) return true;
  SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

void SetPathError(int error, const std::string& path) {
  SetLastError(error == ENOENT ? MissingPathError(path) : Win32ErrorFromErrno(error));
}

// Copies everything from `in` to `out`; 0 or an errno.
int CopyContents(int in, int out) {
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (int error = qm::platform::WriteAll(out, buffer, static_cast<size_t>(n))) return error;
  }
}

}  // namespace

BOOL CreateDirectoryA(LPCSTR path, const SECURITY_ATTRIBUTES* /*security*/) {
  if (!Valid(path)) return FALSE;
  if (::mkdir(path, 0777) == 0) return TRUE;
  const int error = errno;
  SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error));
  return FALSE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  if (!Valid(path)) return FALSE;
  if (::rmdir(path) == 0) return TRUE;
  const int error = errno;
  struct stat st {};
  if (error == ENOTDIR && ::lstat(path, &st) == 0 && !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
  } else if (error == EEXIST) {
    SetLastError(ERROR_DIR_NOT_EMPTY);
  } else {
    SetPathError(error, path);
  }
  return FALSE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  if (!Valid(path)) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (::stat(path, &st) != 0) {
    SetPathError(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL DeleteFileA(LPCSTR path) {
  if (!Valid(path)) return FALSE;
  if (::unlink(path) == 0) return TRUE;
  SetPathError(errno, path);
  return FALSE;
}

BOOL CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists) {
  if (!Valid(existingFile) || !Valid(newFile)) return FALSE;
  const int in = ::open(existingFile, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetPathError(errno, existingFile);
    return FALSE;
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const unsigned int mode = st.st_mode & 07777;

  int error = 0;
  if (failIfExists) {
    // Nothing old to protect: write the new file in place, and take it away
    // again if the copy fails.
    const int out = ::open(newFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
      error = errno;
      ::close(in);
      SetLastError(error == EEXIST   ? ERROR_FILE_EXISTS
                   : error == ENOENT ? ERROR_PATH_NOT_FOUND
                                     : Win32ErrorFromErrno(error));
      return FALSE;
    }
    error = CopyContents(in, out);
    if (error == 0 && ::fchmod(out, mode) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(newFile);
  } else {
    error = qm::platform::ReplaceFile(newFile, mode, [in](int out) { return CopyContents(in, out); });
  }
  ::close(in);
  if (error != 0) {
    // The source is open, so a missing name can only be the target's folder.
    SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExA(LPCSTR existingFile, LPCSTR newFile, DWORD flags) {
  if (!Valid(existingFile) || !Valid(newFile)) return FALSE;
  int result;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    result = ::rename(existingFile, newFile);
  } else {
    result = ::renameat2(AT_FDCWD, existingFile, AT_FDCWD, newFile, RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
      // A file system without the no-replace rename.
      struct stat st {};
      if (::lstat(newFile, &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      result = ::rename(existingFile, newFile);
    }
  }
  if (result == 0) return TRUE;
  const int error = errno;
  struct stat st {};
  if (error == ENOENT && ::lstat(existingFile, &st) == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // the target's folder is missing
  } else if (error == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    SetPathError(error, existingFile);
  }
  return FALSE;
}
