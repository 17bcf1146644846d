/*
 * Finds the errno a writer such as QSettings hides by repeating its steps. Opening is tested on
 * the real file, while writing and flushing are tested on a temporary file beside it. Descriptor
 * and ProbeFile close and unlink on scope exit, so every early return cleans up.
 */
#include "model/write_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <utility>

namespace tdw::app {
namespace {

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The probe's own file, removed when it goes.
class ProbeFile {
 public:
  explicit ProbeFile(QByteArray path) : path_(std::move(path)) {}
  ~ProbeFile() { ::unlink(path_.constData()); }
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;

 private:
  QByteArray path_;
};

constexpr qsizetype kLeastBytes = 4096;
constexpr qsizetype kMostBytes = 1 << 20;

} // namespace

std::optional<int> writeFailure(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  qsizetype size = 0;
  struct stat st {};
  if (::stat(file.constData(), &st) == 0) {
    // The existing file is opened read-write only to test permission and is closed unwritten when
    // `existing` goes.
    const Descriptor existing(::open(file.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (existing.get() < 0) return errno;
    size = static_cast<qsizetype>(st.st_size);
  }

  QByteArray temp = file + ".XXXXXX";
  // mkostemp fills in the XXXXXX and creates a unique file in the same folder, on the same file
  // system as the target.
  const Descriptor probe(::mkostemp(temp.data(), O_CLOEXEC));
  if (probe.get() < 0) return errno;
  // Declared after `probe`, so the file is unlinked first and closed afterwards, and only once it
  // was actually created.
  const ProbeFile removed(temp);
  // A missing file (size 0) or a 200-byte file writes 4096 bytes; a 5 MiB file writes 1 MiB.
  const QByteArray bytes(std::clamp(size, kLeastBytes, kMostBytes), '\0');
  // Partial writes continue from `done`, and EINTR simply retries.
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(probe.get(), bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n > 0) {
      done += n;
    } else if (n == 0) {
      // A write of zero bytes is reported as EIO, which stops the loop from spinning forever.
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  // fsync surfaces write errors that appear only when the data is flushed.
  if (::fsync(probe.get()) != 0) return errno;
  return std::nullopt;
}

} // namespace tdw::app
