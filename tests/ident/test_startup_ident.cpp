/*
 * Runs the startup identification of the verification library against the versions dialog loaded
 * from the real panel file. Message popups are recorded by the UIL test layer instead of being
 * shown. Each test gives the process a scratch working directory, a PATH of one scratch directory
 * and a UTC clock. It then places, changes or omits the library and checks three things: the
 * return code, the one warning popup and the certificate line written into the dialog.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>

#include "ident/expected_digest.h"
#include "ident/startup_ident.h"
#include "platform/uil/uil_test.h"
#include "tests/ident/ident_test_util.h"
#include "tests/sys/scoped_time_zone.h"
#include "ui/telvik_uir.h"

namespace {

// Close callback the panel file refers to by name; it only hides the panel.
int HideOnClose(int panel, int event, void *, int, int) {
  if (event == EVENT_CLOSE) HidePanel(panel);
  return 0;
}
const UilCallbackEntry kAboutCallbacks[] = {{"ClosePanel", nullptr, HideOnClose, nullptr}};

constexpr const char *kMissingText = "Невозмжно определить контрольную сумму\nфайл libzorvex_math.so не найден!";

// The versions dialog loaded from the program's panel file, the working
// directory and PATH pointing at scratch directories, the clock in UTC.
class StartupIdentification : public ::testing::Test {
 protected:
  // The UIL state is reset and the callbacks registered before LoadPanel, so the panel can bind
  // its "ClosePanel" callback.
  void SetUp() override {
    UilTestReset();
    UilRegisterEmbeddedPanelFiles();
    UilRegisterCallbacks(kAboutCallbacks, 1);
    about_ = LoadPanel(0, "telvik.uir", ABOUT);
    ASSERT_GT(about_, 0);
    // The certificate line's text as loaded, which the failure tests expect to stay unchanged.
    blank_ = UilTestText(about_, ABOUT_CERT_MSG);

    savedCwd_ = std::filesystem::current_path();
    const char *path = getenv("PATH");
    savedPath_ = path ? path : "";
    // The date text comes from the file time, so a fixed zone keeps it the same on every machine.
    ScopedTimeZone::Use("UTC0");
    std::filesystem::create_directories(cwd_ / "work");
    std::filesystem::create_directories(cwd_ / "path");
    std::filesystem::current_path(cwd_ / "work");
    setenv("PATH", (cwd_ / "path").c_str(), 1);
  }
  // Restores the directory and PATH, and fails the test if an expected popup never appeared.
  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    setenv("PATH", savedPath_.c_str(), 1);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
  }

  // Puts a copy of the delivered library into a scratch directory, dated
  // 5 March 2013; `flip` changes one byte of the copy.
  std::string PlaceLibrary(const char *where, bool flip = false) const {
    std::string bytes = ReadFile(ZORVEX_MATH_PATH);
    // XOR with 0x20 changes one bit of the middle byte, enough to change the MD5.
    if (flip) bytes[bytes.size() / 2] ^= 0x20;
    const std::string path = cwd_.Write(std::string(where) + "/" + kVerificationLibraryName, bytes);
    // Access and modification times are set to one fixed moment so the date shown is predictable.
    const utimbuf t{1362441600 + 3600, 1362441600 + 3600};
    utime(path.c_str(), &t);
    return path;
  }

  std::string CertLine() const { return UilTestText(about_, ABOUT_CERT_MSG); }

  // Expects exactly one popup. If none was logged it returns a static empty record rather than
  // reading front() of an empty log.
  const UilTestPopupRecord &OnlyPopup() const {
    const auto &log = UilTestPopupLog();
    EXPECT_EQ(log.size(), 1u);
    static const UilTestPopupRecord none{};
    return log.empty() ? none : log.front();
  }

  TempDir cwd_;
  int about_ = 0;
  std::string blank_;

 private:
  std::filesystem::path savedCwd_;
  std::string savedPath_;
  ScopedTimeZone tz_;
};

TEST_F(StartupIdentification, MatchingLibraryIsDescribedWithoutWarning) {
  PlaceLibrary("work");
  EXPECT_EQ(IdentifyVerificationLibrary(about_), 0);
  EXPECT_TRUE(UilTestPopupLog().empty());
  EXPECT_EQ(CertLine(), std::string("libzorvex_math.so, версия:1.0, дата:05-03-2013, MD5=") + ExpectedDigest);
}

TEST_F(StartupIdentification, LibraryOnPathIsFoundWhenNotInTheWorkingDirectory) {
  PlaceLibrary("path");
  EXPECT_EQ(IdentifyVerificationLibrary(about_), 0);
  EXPECT_TRUE(UilTestPopupLog().empty());
  EXPECT_EQ(CertLine(), std::string("libzorvex_math.so, версия:1.0, дата:05-03-2013, MD5=") + ExpectedDigest);
}

TEST_F(StartupIdentification, ChangedLibraryWarnsAndIsStillDescribed) {
  const std::string changed = SystemMd5(PlaceLibrary("work", true));
  // The working directory is searched before PATH, so the changed copy there is the one
  // identified.
  PlaceLibrary("path");  // a good copy further along the path does not matter
  UilTestExpectMessage("ВНИМАНИЕ!", "Некорректная контрольная сумма");
  // The return is 0 for a match, 1 for a mismatch and -1 when no usable file is found.
  EXPECT_EQ(IdentifyVerificationLibrary(about_), 1);
  const UilTestPopupRecord &popup = OnlyPopup();
  EXPECT_EQ(popup.request.title, "ВНИМАНИЕ!");
  EXPECT_EQ(popup.request.message, "Некорректная контрольная сумма файла libzorvex_math.so!\nMD5=" + changed +
                                       ". Ожидается MD5=" + ExpectedDigest);
  EXPECT_EQ(CertLine(), "libzorvex_math.so, версия:1.0, дата:05-03-2013, MD5=" + changed);
}

TEST_F(StartupIdentification, MissingLibraryWarnsAndLeavesTheLineBlank) {
  UilTestExpectMessage("ВНИМАНИЕ!", "не найден");
  EXPECT_EQ(IdentifyVerificationLibrary(about_), -1);
  EXPECT_EQ(OnlyPopup().request.message, kMissingText);
  EXPECT_EQ(CertLine(), blank_);
}

// A zero-length file in the working directory is treated like no file at all.
TEST_F(StartupIdentification, EmptyLibraryFileCountsAsMissing) {
  cwd_.Write(std::string("work/") + kVerificationLibraryName, "");
  UilTestExpectMessage("ВНИМАНИЕ!", "не найден");
  EXPECT_EQ(IdentifyVerificationLibrary(about_), -1);
  EXPECT_EQ(OnlyPopup().request.message, kMissingText);
  EXPECT_EQ(CertLine(), blank_);
}

}  // namespace
