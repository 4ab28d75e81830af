#include "platform/sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

int QueryFile(const std::string &path, std::int64_t *size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -(errno != 0 ? errno : EIO);
  if (S_ISDIR(st.st_mode)) return 0;
  if (size) *size = static_cast<std::int64_t>(st.st_size);
  return 1;
}

bool FileLastWriteLocal(const std::string &path, std::tm *local) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const std::time_t when = st.st_mtime;
  std::tm fields;
  if (localtime_r(&when, &fields) == nullptr) return false;
  *local = fields;
  return true;
}

bool ListDirectory(const std::string &dir, std::vector<std::string> *names) {
  std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(dir.c_str()), closedir);
  if (!d) return false;
  names->clear();
  while (const dirent *e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  std::sort(names->begin(), names->end());
  return true;
}

std::string CurrentDirectory() {
  std::unique_ptr<char, void (*)(void *)> cwd(getcwd(nullptr, 0), std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

std::string ProgramDirectory() {
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= exe.size()) return {};
  exe.resize(static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string SearchPathText() {
  const char *path = std::getenv("PATH");
  return path ? std::string(path) : std::string();
}

// --- Whole-file reads and replacing writes ---------------------------------------------

namespace {

// The fault an errno value stands for.
FileFault FileFaultOfErrno(int error) {
  switch (error) {
    case 0: return FileFault::None;
    case ENOENT:
    case ENOTDIR: return FileFault::Missing;
    case EACCES:
    case EPERM:
    case EROFS: return FileFault::NoPermission;
    case EISDIR: return FileFault::IsFolder;
    case ENXIO:
    case ENODEV: return FileFault::NotRegular;
    case ENOSPC:
    case EDQUOT: return FileFault::NoSpace;
    case EFBIG: return FileFault::TooLarge;
    default: return FileFault::Other;
  }
}

FileResult Failure(int error) { return {FileFaultOfErrno(error), error, 0}; }

FileResult FaultOfKind(mode_t mode) {
  if (S_ISDIR(mode)) return {FileFault::IsFolder, EISDIR, 0};
  if (!S_ISREG(mode)) return {FileFault::NotRegular, 0, 0};
  return {};
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failure the close reports is seen: 0 or an errno value.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Reads until maxBytes or the end of the file; 0 or an errno value.
int ReadAll(int fd, std::size_t maxBytes, std::vector<std::uint8_t> &bytes, bool *atEnd) {
  std::uint8_t chunk[65536];
  *atEnd = false;
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes - bytes.size());
    const ssize_t got = ::read(fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) {
      *atEnd = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return 0;
}

// A new file beside `target` that no other file is: "<dir>/.<name>.<pid>-<n>",
// opened for writing. -1 with errno set when none could be made.
int CreateTemporaryBeside(const std::string &target, std::string *temp) {
  static std::atomic<unsigned> serial{0};
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = dir + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The file a save replaces: the path itself, or the file a link on it names.
struct SaveTarget {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

// Refuses an existing target that is not a regular file.
FileResult ResolveTarget(const std::string &path, SaveTarget *target) {
  target->path = path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileResult{} : Failure(errno);
  if (FileResult kind = FaultOfKind(st.st_mode); !kind.ok()) return kind;
  target->exists = true;
  target->mode = st.st_mode & 07777;
  std::unique_ptr<char, void (*)(void *)> real(::realpath(path.c_str(), nullptr), std::free);
  if (real) target->path = real.get();
  return {};
}

// Writes, syncs and closes the temporary file; 0 or an errno value.
int FillTemporary(int fd, std::span<const std::uint8_t> bytes, const SaveTarget &target) {
  Descriptor file(fd);
  if (int error = WriteAll(fd, bytes)) return error;
  // The operator's permissions on the file survive the save (best effort: a
  // file of another owner cannot be given them, and is still saved).
  if (target.exists) (void)::fchmod(fd, target.mode);
  if (::fsync(fd) != 0) return errno;
  return file.Close();
}

// Makes the rename itself durable; a folder that cannot be synced is no failure of the save.
void SyncFolderOf(const std::string &target) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) (void)::fsync(folder.get());
}

}  // namespace

FileResult ReadRegularFile(const std::string &path, std::size_t maxBytes, std::vector<std::uint8_t> &bytes) {
  bytes.clear();
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return Failure(errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return Failure(errno);
  if (FileResult kind = FaultOfKind(st.st_mode); !kind.ok()) return kind;
  FileResult result;
  result.size = static_cast<std::int64_t>(st.st_size);
  bytes.reserve(std::min<std::size_t>(maxBytes, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0))));
  bool atEnd = false;
  if (int error = ReadAll(file.get(), maxBytes, bytes, &atEnd)) {
    bytes.clear();
    return Failure(error);
  }
  const auto read = static_cast<std::int64_t>(bytes.size());
  const bool changed = atEnd ? read != result.size : result.size < read;
  if (changed) {
    bytes.clear();
    result.fault = FileFault::ChangedSize;
  }
  return result;
}

FileResult ReplaceFile(const std::string &path, std::span<const std::uint8_t> bytes) {
  SaveTarget target;
  if (FileResult refused = ResolveTarget(path, &target); !refused.ok()) return refused;
  std::string temp;
  const int fd = CreateTemporaryBeside(target.path, &temp);
  if (fd < 0) return Failure(errno);
  int error = FillTemporary(fd, bytes, target);
  if (error == 0 && ::rename(temp.c_str(), target.path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return Failure(error);
  }
  SyncFolderOf(target.path);
  return {};
}

int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}
