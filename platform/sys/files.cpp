#include "platform/sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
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

// The result of an operation on `path`, a name too long told apart from a
// whole path too long: the system takes any path shorter than PATH_MAX, so
// a shorter one was refused for a name on it.
FileResult OnPath(const std::string &path, FileResult result) {
  if (result.error == ENAMETOOLONG)
    result.fault = path.size() >= PATH_MAX ? FileFault::PathTooLong : FileFault::NameTooLong;
  return result;
}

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

// The folder that holds `path`, as a path to open.
std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The last name of `path`, as its folder knows it.
std::string NameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// A temporary name that no other save of this process uses at the same time:
// ".tvk<pid>-<n>". It is short whatever the target's name, so that a name as
// long as the file system allows still leaves room for it.
std::string ShortName() {
  static std::atomic<unsigned> serial{0};
  return ".tvk" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

constexpr int kNameAttempts = 100;

// The file a save replaces: the path itself, or the file a link on it names.
struct SaveTarget {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
};

// Refuses an existing target that is not a regular file, or that the user may
// not write: replacing it would bypass its permissions. Root may write any file
// and is not refused.
FileResult ResolveTarget(const std::string &path, SaveTarget *target) {
  target->path = path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileResult{} : Failure(errno);
  if (FileResult kind = FaultOfKind(st.st_mode); !kind.ok()) return kind;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Failure(errno);
  target->exists = true;
  target->mode = st.st_mode & 07777;
  std::unique_ptr<char, void (*)(void *)> real(::realpath(path.c_str(), nullptr), std::free);
  if (real) target->path = real.get();
  return {};
}

// Writes and syncs the new contents; 0 or an errno value.
int FillAndSync(int fd, std::span<const std::uint8_t> bytes, const SaveTarget &target) {
  if (int error = WriteAll(fd, bytes)) return error;
  // The operator's permissions on the file survive the save (best effort: a
  // file of another owner cannot be given them, and is still saved).
  if (target.exists) (void)::fchmod(fd, target.mode);
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Gives the unnamed file `fd` a short name in the folder `folder`, through its
// entry in /proc or, without /proc, by the descriptor itself; 0 or an errno
// value. *unsupported is set when neither way is open to the process.
int LinkUnnamed(int fd, int folder, std::string *temp, bool *unsupported) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    *temp = ShortName();
    if (::linkat(AT_FDCWD, self.c_str(), folder, temp->c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == ENOENT && ::linkat(fd, "", folder, temp->c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == ENOENT || errno == EPERM) *unsupported = true;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The new contents in an unnamed file of the folder `folder`, named only once
// they are whole and synced, so that a save cut short (even by a kill) leaves
// nothing. *unsupported is set when the file system or the process has no such files.
int WriteUnnamedTemporary(int folder, std::span<const std::uint8_t> bytes, const SaveTarget &target,
                          std::string *temp, bool *unsupported) {
  Descriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    *unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
    return errno;
  }
  if (int error = FillAndSync(file.get(), bytes, target)) return error;
  if (int error = LinkUnnamed(file.get(), folder, temp, unsupported)) return error;
  if (int error = file.Close()) {
    ::unlinkat(folder, temp->c_str(), 0);
    return error;
  }
  return 0;
}

// The new contents in a new file of the folder `folder` under a short name; it
// is removed again on any failure. 0 or an errno value.
int WriteNamedTemporary(int folder, std::span<const std::uint8_t> bytes, const SaveTarget &target,
                        std::string *temp) {
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    *temp = ShortName();
    fd = ::openat(folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  Descriptor file(fd);
  int error = FillAndSync(fd, bytes, target);
  if (error == 0) error = file.Close();
  if (error != 0) ::unlinkat(folder, temp->c_str(), 0);
  return error;
}

// The new contents, whole and synced, in a temporary file in the target's
// folder `folder`, whose name goes to *temp; 0, or an errno value with nothing
// left behind.
int WriteTemporaryBeside(int folder, const SaveTarget &target, std::span<const std::uint8_t> bytes,
                         std::string *temp) {
  bool unsupported = false;
  const int error = WriteUnnamedTemporary(folder, bytes, target, temp, &unsupported);
  return unsupported ? WriteNamedTemporary(folder, bytes, target, temp) : error;
}

// True when `size` bytes are more than the process may write to one file.
bool BeyondFileSizeLimit(std::size_t size) {
  rlimit limit;
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

// Reserves the blocks of the first `size` bytes of the file `fd`, `oldSize`
// bytes long, without changing its length or contents, so that a full disk or
// quota shows before an old byte is overwritten. 0 when reserved, or when the
// file system cannot reserve (the write then goes on as it would without);
// else the errno value, with any blocks taken beyond the end given back.
int ReserveInPlace(int fd, off_t oldSize, std::size_t size) {
  if (size == 0) return 0;
  int reserved;
  do reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  while (reserved != 0 && errno == EINTR);
  if (reserved == 0) return 0;
  const int error = errno;
  if (error == EOPNOTSUPP || error == ENOSYS) return 0;
  // Cutting the file to its own length frees what a partial reservation left past it.
  if (static_cast<off_t>(size) > oldSize) (void)::ftruncate(fd, oldSize);
  return error;
}

// Writes the new contents over the existing target itself, for a folder the
// user may not add a file to but whose file he may write. The file is not
// truncated first, which would give up the blocks reserved past its end: its
// new size is reserved, the bytes written from its start and the file cut to
// their length. A save the file-size limit would stop, and one the reservation
// finds no room for, are refused with the old contents whole. A failed write
// after the reservation, or a kill, leaves the file damaged. 0 or an errno value.
int WriteInPlace(const SaveTarget &target, std::span<const std::uint8_t> bytes) {
  if (BeyondFileSizeLimit(bytes.size())) return EFBIG;
  Descriptor file(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return errno;
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return errno;
  if (int error = ReserveInPlace(file.get(), st.st_size, bytes.size())) return error;
  if (int error = WriteAll(file.get(), bytes)) return error;
  if (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) return errno;
  if (::fsync(file.get()) != 0) return errno;
  return file.Close();
}

// Makes the rename itself durable; a folder that cannot be synced is no failure of the save.
void SyncFolder(int folder) {
  Descriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.get() >= 0) (void)::fsync(readable.get());
}

// Replaces the resolved target by way of a temporary in its folder, or in place.
FileResult ReplaceTarget(const SaveTarget &target, std::span<const std::uint8_t> bytes) {
  // Names relative to the folder, so that a temporary's name beside a target
  // as deep as the system allows does not make a path longer than it takes.
  Descriptor folder(::open(FolderOf(target.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return Failure(errno);
  std::string temp;
  if (int error = WriteTemporaryBeside(folder.get(), target, bytes, &temp)) {
    if (error == EACCES && target.exists) return Failure(WriteInPlace(target, bytes));
    return Failure(error);
  }
  if (::renameat(folder.get(), temp.c_str(), folder.get(), NameOf(target.path).c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return Failure(error);
  }
  SyncFolder(folder.get());
  return {};
}

}  // namespace

FileResult ReadRegularFile(const std::string &path, std::size_t maxBytes, std::vector<std::uint8_t> &bytes) {
  bytes.clear();
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return OnPath(path, Failure(errno));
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
  if (FileResult refused = ResolveTarget(path, &target); !refused.ok()) return OnPath(path, refused);
  return OnPath(path, ReplaceTarget(target, bytes));
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)::sigaction(SIGXFSZ, &ignore, nullptr);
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
