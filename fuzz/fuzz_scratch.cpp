/*
 * Writes each fuzz input to a named file inside one temporary directory per process, which is
 * created on the first write and removed with its contents at process exit.
 */
#include "fuzz/fuzz_scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {
struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvik-fuzz-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so pattern ends up holding the new
        // directory's path.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

std::string WriteScratchFile(const char *name, const uint8_t *data, size_t size) {
    static ScratchDir dir;
    const std::string path = dir.path + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return path;
}
