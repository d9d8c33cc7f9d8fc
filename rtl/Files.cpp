/*
 * Wraps POSIX and std::filesystem calls for file queries, deletion, renaming and creating and
 * removing directories, converting each UTF-16 path to UTF-8 first. It also supplies pure string
 * helpers for the parts of a path. The name helpers rest on two backward scans: one for the last
 * delimiter and one for the extension dot. TTempDirectory creates its directory through
 * CreateTempDirectory when it is built and removes the whole tree through RemoveDirectoryTree when
 * it is destroyed.
 */
#include "rtl/Files.h"

#include <stdio.h>  // renameat2, RENAME_NOREPLACE (glibc >= 2.28)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

bool IsDelim(char16_t c) { return c == u'/' || c == u'\\'; }

// Index of the last delimiter, or npos.
size_t LastDelim(StringView path) {
  for (size_t i = path.size(); i-- > 0;)
    if (IsDelim(path[i])) return i;
  return StringView::npos;
}

// Index of the dot that starts the extension, or npos.
size_t ExtDot(StringView path) {
  // The scan stops at a delimiter, so "a.b/c" has no extension; ".cfg" is all extension, and
  // "name." has "." as its extension.
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == u'.') return i;
    if (IsDelim(path[i])) break;
  }
  return StringView::npos;
}

bool StatPath(const String& path, bool followLink, struct stat& st) {
  const std::string p = ToUtf8(path);
  return (followLink ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) == 0;
}

}  // namespace

bool FileExists(const String& path, bool followLink) {
  struct stat st {};
  // An empty path is refused before any system call, and a stat failure of any kind reads as
  // absent.
  return !path.empty() && StatPath(path, followLink, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const String& path, bool followLink) {
  struct stat st {};
  return !path.empty() && StatPath(path, followLink, st) && S_ISDIR(st.st_mode);
}

bool DeleteFile(const String& path) {
  if (path.empty()) return false;
  return ::unlink(ToUtf8(path).c_str()) == 0;
}

bool RenameFile(const String& oldName, const String& newName) {
  if (oldName.empty() || newName.empty()) return false;
  const std::string from = ToUtf8(oldName);
  const std::string to = ToUtf8(newName);
  // The system's rename replaces an existing target; ours must not. Ask the
  // kernel to refuse atomically; where the file system cannot, check first
  // (a race with another process creating the target is then possible).
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only EINVAL or ENOSYS, which mean the flag or the call is unsupported, lead to the
  // check-then-rename fallback; EEXIST and every other error return false at once.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st {};
  // lstat is used so that even a dangling link at the target counts as existing and blocks the
  // rename.
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool ReplaceFile(const String& oldName, const String& newName) {
  if (oldName.empty() || newName.empty()) return false;
  // The system's rename is the atomic replacement wanted here; it already
  // refuses to put a file over a directory.
  return ::rename(ToUtf8(oldName).c_str(), ToUtf8(newName).c_str()) == 0;
}

String ChangeFileExt(StringView path, StringView ext) {
  const size_t dot = ExtDot(path);
  String result(dot == StringView::npos ? path : path.substr(0, dot));
  result += ext;
  return result;
}

String ExtractFileExt(StringView path) {
  const size_t dot = ExtDot(path);
  return dot == StringView::npos ? String() : String(path.substr(dot));
}

String ExtractFileName(StringView path) {
  const size_t d = LastDelim(path);
  return String(d == StringView::npos ? path : path.substr(d + 1));
}

String ExtractFilePath(StringView path) {
  const size_t d = LastDelim(path);
  return d == StringView::npos ? String() : String(path.substr(0, d + 1));
}

String ExtractFileDir(StringView path) {
  const size_t d = LastDelim(path);
  if (d == StringView::npos) return String();
  // Drop the delimiter unless it is the root or follows another delimiter.
  if (d > 0 && !IsDelim(path[d - 1])) return String(path.substr(0, d));
  return String(path.substr(0, d + 1));
}

String IncludeTrailingPathDelimiter(StringView path) {
  String result(path);
  // An empty path becomes "/".
  if (result.empty() || !IsDelim(result.back())) result += PathDelim;
  return result;
}

String ExcludeTrailingPathDelimiter(StringView path) {
  String result(path);
  // Only one trailing delimiter is dropped, so "a//" gives "a/".
  if (!result.empty() && IsDelim(result.back())) result.pop_back();
  return result;
}

bool ForceDirectories(const String& dir) {
  if (dir.empty()) throw EInOutError("Unable to create directory");
  std::error_code ec;
  // The error code is ignored; success is judged by whether the directory exists afterwards, so a
  // directory that already existed also yields true.
  std::filesystem::create_directories(std::filesystem::path(ToUtf8(dir)), ec);
  return DirectoryExists(dir);
}

String CreateTempDirectory(StringView prefix) {
  const char* env = std::getenv("TMPDIR");
  std::string base = env && *env ? env : "/tmp";
  if (base.back() != '/') base += '/';
  std::string templ = base + ToUtf8(prefix) + "-XXXXXX";
  // mkdtemp replaces the six X characters of templ in place, so the path returned is templ as it
  // stands after the call.
  if (::mkdtemp(templ.data()) == nullptr) {
    throw EInOutError(U("Unable to create directory") + u". " + FromUtf8(std::strerror(errno)));
  }
  return FromUtf8(templ);
}

bool RemoveDirectoryTree(const String& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  const std::filesystem::path p(ToUtf8(dir));
  std::filesystem::remove_all(p, ec);
  // symlink_status stops a leftover link from reading as absent when its target is gone; a failing
  // status call also reads as absent.
  return !std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

TTempDirectory::TTempDirectory(StringView prefix) : FPath(CreateTempDirectory(prefix)) {}

// The result of the removal is discarded, so a tree that could not be removed goes unreported
// here.
TTempDirectory::~TTempDirectory() { RemoveDirectoryTree(FPath); }

String TTempDirectory::File(StringView name) const {
  String result = IncludeTrailingPathDelimiter(FPath);
  result += name;
  return result;
}

}  // namespace rtl
