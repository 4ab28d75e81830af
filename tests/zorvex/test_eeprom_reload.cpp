// The coefficient block survives the driver's unloading: written to the
// EEPROM image, the library closed and opened again, read back unchanged.
// This program does not link the driver; it loads it like a plug-in so that
// dlclose really unloads it.
#include "platform/zorvex/zorvex.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/files.h"
#include "tests/sys/file_size_limit.h"

namespace {

struct Driver {
    void *handle = nullptr;
    decltype(&zorvex_init) init = nullptr;
    decltype(&zorvex_close) close = nullptr;
    decltype(&zorvex_reset) reset = nullptr;
    decltype(&zorvex_getKoeff) getKoeff = nullptr;
    decltype(&zorvex_WriteFlash) writeFlash = nullptr;
    int (*moduleCount)(void) = nullptr;

    bool Load()
    {
        handle = dlopen(ZORVEX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        init = reinterpret_cast<decltype(init)>(dlsym(handle, "zorvex_init"));
        close = reinterpret_cast<decltype(close)>(dlsym(handle, "zorvex_close"));
        reset = reinterpret_cast<decltype(reset)>(dlsym(handle, "zorvex_reset"));
        getKoeff = reinterpret_cast<decltype(getKoeff)>(dlsym(handle, "zorvex_getKoeff"));
        writeFlash = reinterpret_cast<decltype(writeFlash)>(dlsym(handle, "zorvex_WriteFlash"));
        moduleCount = reinterpret_cast<decltype(moduleCount)>(dlsym(handle, "zorvex_sim_module_count"));
        return init && close && reset && getKoeff && writeFlash && moduleCount;
    }

    void Unload()
    {
        ASSERT_EQ(dlclose(handle), 0);
        handle = nullptr;
        EXPECT_EQ(dlopen(ZORVEX_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the driver is still loaded";
    }
};

using Block = std::array<uint8_t, ZORVEX_KOEFF_BLOCK_SIZE>;
constexpr size_t kUsed = 1832;  // the bytes the program edits

class EepromReload : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("zorvex-eeprom-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        setenv("TELVIK_BENCH_EEPROM_DIR", dir_.c_str(), 1);
        setenv("TELVIK_BENCH_MODULES", "2", 1);
    }
    void TearDown() override
    {
        if (d_.handle) d_.Unload();
        std::filesystem::remove_all(dir_);
        unsetenv("TELVIK_BENCH_EEPROM_DIR");
        unsetenv("TELVIK_BENCH_MODULES");
    }

    uint8_t *OpenBlock(ViSession *vi, const char *rsrc = "VXI0::2::INSTR", ViStatus expected = VI_SUCCESS)
    {
        EXPECT_EQ(d_.init(rsrc, 1, 1, vi), expected);
        ViAddr addr = nullptr;
        EXPECT_EQ(d_.getKoeff(*vi, &addr), VI_SUCCESS);
        return static_cast<uint8_t *>(addr);
    }

    std::filesystem::path dir_;
    Driver d_;
};

// Edits a range record and the generator codes the way the technological
// mode does, and stamps the block.
void Edit(uint8_t *b, int16_t zero, float kd)
{
    const uint16_t stamp = 1024;
    std::memcpy(b + 2, &stamp, 2);
    std::memcpy(b + 4, "23/07/02", 9);
    const size_t rec = ZORVEX_KOEFF_RANGE_OFFSET + ((0 * 2 + 0) * 11 + 3) * ZORVEX_KOEFF_RANGE_RECORD_SIZE;
    std::memcpy(b + rec + 4, &zero, 2);
    std::memcpy(b + rec + 32, &kd, 4);
    const uint16_t plus = 1001;
    std::memcpy(b + ZORVEX_KOEFF_GEN_OFFSET + 2 * 6 + 2, &plus, 2);
}

}  // namespace

TEST_F(EepromReload, WrittenBlockReadsBackAfterTheDriverIsUnloaded)
{
    ASSERT_TRUE(d_.Load()) << dlerror();
    ViSession vi = 0;
    uint8_t *b = OpenBlock(&vi);
    Edit(b, 1777, 1.0625f);
    Block written;
    std::memcpy(written.data(), b, written.size());
    ASSERT_EQ(d_.writeFlash(vi, 3), VI_SUCCESS);
    ASSERT_EQ(d_.reset(vi), VI_SUCCESS);
    EXPECT_EQ(std::memcmp(b, written.data(), kUsed), 0) << "reset reloaded the block";
    Edit(b, 999, 1.25f);  // changed in memory only
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
    d_.Unload();

    ASSERT_TRUE(d_.Load()) << dlerror();
    uint8_t *again = OpenBlock(&vi);
    EXPECT_EQ(std::memcmp(again, written.data(), kUsed), 0);
    // the other module has its own image (none written: factory contents)
    ViSession other = 0;
    uint8_t *second = OpenBlock(&other, "VXI0::3::INSTR");
    EXPECT_NE(std::memcmp(second, written.data(), kUsed), 0);
    ASSERT_EQ(d_.close(other), VI_SUCCESS);
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
}

TEST_F(EepromReload, PartsStoreOnlyTheirBytes)
{
    ASSERT_TRUE(d_.Load()) << dlerror();
    ViSession vi = 0;
    uint8_t *b = OpenBlock(&vi);
    Block factory;
    std::memcpy(factory.data(), b, factory.size());
    Edit(b, 1777, 1.0625f);
    ASSERT_EQ(d_.writeFlash(vi, 1), VI_SUCCESS);  // input coefficients only
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
    d_.Unload();
    ASSERT_TRUE(d_.Load()) << dlerror();
    uint8_t *again = OpenBlock(&vi);
    EXPECT_EQ(std::memcmp(again, factory.data(), ZORVEX_KOEFF_RANGE_OFFSET), 0) << "header and generator kept";
    int16_t zero = 0;
    std::memcpy(&zero, again + ZORVEX_KOEFF_RANGE_OFFSET + 3 * ZORVEX_KOEFF_RANGE_RECORD_SIZE + 4, 2);
    EXPECT_EQ(zero, 1777);
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
}

TEST_F(EepromReload, DamagedImageGivesTheWarningAndFactoryContents)
{
    ASSERT_TRUE(d_.Load()) << dlerror();
    ViSession vi = 0;
    uint8_t *b = OpenBlock(&vi);
    Block factory;
    std::memcpy(factory.data(), b, factory.size());
    ASSERT_EQ(d_.writeFlash(vi, 3), VI_SUCCESS);
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
    d_.Unload();
    std::filesystem::path image = dir_ / "telvik-0-0-2.eeprom";
    ASSERT_TRUE(std::filesystem::exists(image));
    {
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(500);
        f.put('\x55');
    }
    ASSERT_TRUE(d_.Load()) << dlerror();
    uint8_t *again = OpenBlock(&vi, "VXI0::2::INSTR", static_cast<ViStatus>(0x3FFC0801));
    EXPECT_EQ(std::memcmp(again, factory.data(), kUsed), 0);
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
}

std::vector<char> ImageBytes(const std::filesystem::path &image)
{
    std::ifstream f(image, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Entries(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// A named pipe in the image's place: neither reading nor storing waits on it
// (the alarm ends the test if one does); it is taken as a damaged image and
// stays as it is.
TEST_F(EepromReload, PipeInPlaceOfTheImageIsRefusedWithoutBlocking)
{
    std::filesystem::create_directories(dir_);
    const std::filesystem::path image = dir_ / "telvik-0-0-2.eeprom";
    ASSERT_EQ(mkfifo(image.c_str(), 0600), 0);
    alarm(20);
    ASSERT_TRUE(d_.Load()) << dlerror();
    ViSession vi = 0;
    OpenBlock(&vi, "VXI0::2::INSTR", ZORVEX_WARN_EEPROM_DEFAULTS);
    EXPECT_EQ(d_.writeFlash(vi, 3), ZORVEX_ERROR_EEPROM_WRITE);
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
    alarm(0);
    EXPECT_TRUE(std::filesystem::is_fifo(image));
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{image.filename().string()});
}

// A store that cannot complete (here the file-size limit; a full disk alike)
// reports the write error and keeps the old image byte for byte. The driver
// runs inside the program, which ignores SIGXFSZ from its start-up on; this
// test stands for the program and does the same.
TEST_F(EepromReload, FailedStoreKeepsTheOldImage)
{
    IgnoreFileSizeSignal();
    ASSERT_TRUE(d_.Load()) << dlerror();
    ViSession vi = 0;
    uint8_t *b = OpenBlock(&vi);
    ASSERT_EQ(d_.writeFlash(vi, 3), VI_SUCCESS);
    const std::filesystem::path image = dir_ / "telvik-0-0-2.eeprom";
    const std::vector<char> old = ImageBytes(image);
    ASSERT_EQ(old.size(), size_t{ZORVEX_KOEFF_BLOCK_SIZE});
    Edit(b, 1777, 1.0625f);
    {
        FileSizeLimit limit(ZORVEX_KOEFF_BLOCK_SIZE / 2);
        ASSERT_TRUE(limit.set());
        EXPECT_EQ(d_.writeFlash(vi, 3), ZORVEX_ERROR_EEPROM_WRITE);
    }
    EXPECT_EQ(ImageBytes(image), old);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{image.filename().string()});
    ASSERT_EQ(d_.close(vi), VI_SUCCESS);
}

TEST_F(EepromReload, ModuleCountComesFromTheEnvironment)
{
    for (auto [text, count] : {std::pair{"5", 5}, std::pair{"0", 0}, std::pair{"11", 11}, std::pair{"12", 2},
                               std::pair{"x", 2}}) {
        setenv("TELVIK_BENCH_MODULES", text, 1);
        ASSERT_TRUE(d_.Load()) << dlerror();
        EXPECT_EQ(d_.moduleCount(), count) << text;
        d_.Unload();
    }
}
