// MD5 and CRC-32 over 256 MiB, side by side with their anchors in one run:
// MD5 of a file read from the page cache, ours (md5verFileInfo reads it in
// 1 MiB chunks) against the system's md5sum on the same file; CRC-32 of the
// same bytes in memory, ours (carry-less folding where the processor has it,
// and the table way alone) against zlib's crc32. The temporary file is
// removed before the program ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ident/MorvlMD5.h"
#include "ident/crc32.h"
#include "ident/md5lib.h"

extern char **environ;

namespace {

constexpr std::size_t kSize = 256u << 20;

const std::vector<unsigned char> &Data() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(kSize);
    std::mt19937_64 gen(42);
    for (std::size_t i = 0; i < kSize; i += 8) {
      const std::uint64_t v = gen();
      for (int k = 0; k < 8; ++k) d[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    return d;
  }();
  return data;
}

// The same bytes in a file, for both file digests; main() removes it.
std::string dataFile;

const std::string &DataFile() {
  if (dataFile.empty()) {
    char name[] = "/tmp/telvik-digest-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    dataFile = name;
    const auto &d = Data();
    for (std::size_t done = 0; done < d.size();) {
      const ssize_t w = write(fd, d.data() + done, d.size() - done);
      if (w <= 0) std::abort();
      done += static_cast<std::size_t>(w);
    }
    close(fd);
  }
  return dataFile;
}

std::string OurMd5() {
  const auto &d = Data();
  MD5Context ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, d.data(), static_cast<unsigned int>(d.size()));
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  return DigestToHex(digest);
}

// Runs md5sum on the data file, its output thrown away; true when it succeeded.
bool RunMd5sum() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string &file = DataFile();
  char *argv[] = {const_cast<char *>("md5sum"), const_cast<char *>(file.c_str()), nullptr};
  pid_t pid;
  const int rc = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Our digest of the data file, read the way md5sum reads it.
bool OurFileMd5() {
  char digest[kDigestTextSize];
  return md5verFileInfo(DataFile().c_str(), digest, nullptr) == 0;
}

double Seconds(auto &&work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// In memory, for reference: no file is read.
void BM_Md5InMemory(benchmark::State &state) {
  Data();
  for (auto _ : state) benchmark::DoNotOptimize(OurMd5());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Both digests of the same file, alternating, so the ratio is measured under
// the same load: ratio = md5sum's time / ours (at least 0.9 is the target).
void BM_FileMd5VersusMd5sum(benchmark::State &state) {
  DataFile();
  RunMd5sum();  // the file into the page cache
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += Seconds([&] {
      if (!OurFileMd5()) state.SkipWithError("md5verFileInfo failed");
    });
    theirs += Seconds([&] {
      if (!RunMd5sum()) state.SkipWithError("md5sum failed");
    });
  }
  state.counters["ratio_vs_md5sum"] = theirs / ours;
  state.counters["ours_MBps"] = state.iterations() * (kSize / 1e6) / ours;
  state.counters["md5sum_MBps"] = state.iterations() * (kSize / 1e6) / theirs;
}

void BM_Crc32(benchmark::State &state) {
  const auto &d = Data();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(d.data(), static_cast<unsigned int>(d.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_Crc32TablesOnly(benchmark::State &state) {
  const auto &d = Data();
  for (auto _ : state) benchmark::DoNotOptimize(~Crc32UpdateByTable(0xFFFFFFFFu, d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Ours and zlib's alternating on the same buffer: ratio = zlib's time / ours
// (at least 1 is the target).
void BM_Crc32VersusZlib(benchmark::State &state) {
  const auto &d = Data();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += Seconds([&] { benchmark::DoNotOptimize(Crc32(d.data(), static_cast<unsigned int>(d.size()))); });
    theirs += Seconds([&] { benchmark::DoNotOptimize(crc32(0, d.data(), static_cast<uInt>(d.size()))); });
  }
  state.counters["ratio_vs_zlib"] = theirs / ours;
  state.counters["ours_GBps"] = state.iterations() * (kSize / 1e9) / ours;
  state.counters["zlib_GBps"] = state.iterations() * (kSize / 1e9) / theirs;
}

void BM_ZlibCrc32(benchmark::State &state) {
  const auto &d = Data();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, d.data(), static_cast<uInt>(d.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(BM_Md5InMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FileMd5VersusMd5sum)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Crc32TablesOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Crc32VersusZlib)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!dataFile.empty()) std::remove(dataFile.c_str());
  return 0;
}
