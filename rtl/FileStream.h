// A stream over an open operating-system file.
//
// The mode word is the platform's: the low 2 bits are the access, bits 4-6 the
// share mode, and fmCreate (0xFF00) creates the file or truncates an existing one
// and opens it for reading and writing. A share mode may be or-ed into any of them.
//
// Share modes on Linux are advisory: they are mapped to flock() on the open file,
// so they hold only between streams (of this or another process) that also lock:
//   fmShareExclusive  -> exclusive lock (no other locking open succeeds)
//   fmShareDenyWrite  -> shared lock (other fmShareDenyWrite opens succeed,
//                        fmShareExclusive opens fail)
//   fmShareCompat, fmShareDenyRead, fmShareDenyNone -> no lock
// Locks are never waited for: a conflicting lock fails the open at once.
// fmCreate truncates only after the lock is granted, so a refused create leaves
// the other holder's file intact.
//
// Failures raise EFCreateError "Cannot create file \"%s\". %s" or EFOpenError
// "Cannot open file \"%s\". %s" with the path as given and the system's error
// text. A directory is refused like a missing file (EISDIR). Paths are UTF-16
// Strings handed to the system in UTF-8.
//
// The stream owns its descriptor and closes it (releasing the lock) when destroyed.
#pragma once

#include <cstdint>

#include "rtl/Stream.h"

namespace rtl {

inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
 public:
  TFileStream(const String& fileName, uint16_t mode);
  ~TFileStream() override;

  // Short counts come from the end of the file or a failing device; a failing
  // system call transfers what it managed before it failed.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Raises EStreamError with the system's text when the system refuses the
  // position (for instance a negative one).
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Truncates or extends with zero bytes; raises EStreamError when the system refuses.
  void SetSize(int64_t newSize) override;

  const String& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

 private:
  String FFileName;
  int FHandle = -1;
};

}  // namespace rtl
