// A scratch directory removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "telvik-sys-XXXXXX").string();
    // mkdtemp fills the XXXXXX of the pattern in place with a fresh, unique name and creates that
    // folder, so the pattern afterwards holds the real path; a failure aborts the run.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Gives the owner full rights on the top folder before removing it; the error code keeps both
    // calls from throwing in the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  std::string Write(const std::string &name, const std::string &bytes) const {
    const std::string p = *this / name;
    // The stream is a temporary, so the file is closed and flushed before its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

 private:
  std::string path_;
};
