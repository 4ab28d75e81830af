#include "platform/sys/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
