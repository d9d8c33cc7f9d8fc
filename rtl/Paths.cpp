/*
 * Keeps one process-wide drive root behind a mutex and maps drive-rooted names onto it. DriveRoot
 * and SetDriveRoot each hold the mutex only for one copy. RootedPath reads the root once through
 * DriveRoot. TDriveRootOverride saves the root in its constructor and writes it back in its
 * destructor.
 */
#include "rtl/Paths.h"

#include <mutex>

namespace rtl {

namespace {

std::mutex& RootMutex() {
  static std::mutex m;
  return m;
}

String& RootValue() {
  static String root = u"/";
  return root;
}

bool IsDelim(char16_t c) { return c == u'/' || c == u'\\'; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

String DriveRoot() {
  std::lock_guard<std::mutex> guard(RootMutex());
  return RootValue();
}

void SetDriveRoot(const String& root) {
  std::lock_guard<std::mutex> guard(RootMutex());
  RootValue() = root.empty() ? String(u"/") : root;
}

String RootedPath(StringView windowsStylePath) {
  StringView rest = windowsStylePath;
  if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == u':') rest.remove_prefix(2);

  String tail(rest);
  for (char16_t& c : tail)
    if (c == u'\\') c = u'/';
  // Example: C:\a loses its drive to become \a and then the tail /a; rest[0] is a delimiter, so
  // the name is rooted. C:a comes back as a.
  if (tail.empty() || !IsDelim(rest[0])) return tail;

  // Rooted: put the name under the root with exactly one delimiter between.
  size_t skip = 0;
  while (skip < tail.size() && tail[skip] == u'/') ++skip;
  String result = DriveRoot();
  if (result.empty() || result.back() != u'/') result += u'/';
  result.append(tail, skip, String::npos);
  return result;
}

TDriveRootOverride::TDriveRootOverride(const String& root) : FPrevious(DriveRoot()) {
  SetDriveRoot(root);
}

TDriveRootOverride::~TDriveRootOverride() { SetDriveRoot(FPrevious); }

}  // namespace rtl
