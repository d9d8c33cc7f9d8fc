/*
 * Opens a file with POSIX calls according to a mode word, then serves stream reads, writes, seeks
 * and size changes on that one descriptor. The constructor opens the file, refuses directories,
 * takes a non-blocking flock for the share mode and, for fmCreate, truncates only after locking.
 * Each failure closes the descriptor before raising, and FHandle is set only once every step has
 * succeeded. Read and Write loop over partial transfers and retry on EINTR, and the destructor
 * closes the descriptor, which also releases the lock.
 */
#include "rtl/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

String SystemErrorText(int err) { return FromUtf8(std::strerror(err)); }

[[noreturn]] void RaiseFileError(bool create, const String& fileName, int err) {
  String msg = create ? u"Cannot create file \"" : u"Cannot open file \"";
  msg += fileName;
  msg += u"\". ";
  msg += SystemErrorText(err);
  if (create) throw EFCreateError(std::move(msg));
  throw EFOpenError(std::move(msg));
}

// The flock operation for a share mode, or 0 when the mode takes no lock.
int LockFor(uint16_t share) {
  switch (share) {
    case fmShareExclusive: return LOCK_EX | LOCK_NB;
    case fmShareDenyWrite: return LOCK_SH | LOCK_NB;
    default: return 0;
  }
}

}  // namespace

TFileStream::TFileStream(const String& fileName, uint16_t mode) : FFileName(fileName) {
  const bool create = (mode & fmCreate) == fmCreate;
  // Bits 4-7 select the share mode, and fmCreate's bits lie outside this mask; for example,
  // fmOpenWrite | fmShareDenyWrite (0x0021) gives share 0x0020 and access 1.
  const uint16_t share = mode & 0x00F0;
  int flags = O_CLOEXEC;
  if (create) {
    // No O_TRUNC: the file is truncated only once the lock is ours.
    flags |= O_RDWR | O_CREAT;
  } else {
    // An access value of 3 falls through to read-only, the same as 0.
    switch (mode & 0x0003) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  const std::string path = ToUtf8(fileName);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseFileError(create, fileName, errno);

  struct stat st {};
  // A directory can be opened read-only, so it is caught here and reported with EISDIR.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RaiseFileError(create, fileName, EISDIR);
  }
  if (const int lock = LockFor(share); lock != 0) {
    int rc;
    do {
      rc = ::flock(fd, lock);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
      const int err = errno;
      ::close(fd);
      RaiseFileError(create, fileName, err);
    }
  }
  if (create && ::ftruncate(fd, 0) < 0) {
    const int err = errno;
    ::close(fd);
    RaiseFileError(create, fileName, err);
  }
  // FHandle is assigned last, so a partly built stream never holds a descriptor; the error paths
  // above close the descriptor themselves before raising.
  FHandle = fd;
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 is end of file; any failure other than EINTR ends the loop, and the bytes
    // already moved are returned.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (pos < 0) throw EStreamError(SystemErrorText(errno));
  return pos;
}

int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(FHandle, &st) < 0) throw EStreamError(SystemErrorText(errno));
  return st.st_size;
}

void TFileStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) < 0) throw EStreamError(SystemErrorText(errno));
  // A position past the new end is pulled back to it, so shrinking to size 10 at position 15
  // leaves position 10.
  if (Position() > newSize) Seek(newSize, soBeginning);
}

}  // namespace rtl
