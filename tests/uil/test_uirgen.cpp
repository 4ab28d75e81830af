// The build tool that turns panel files into constants headers and embedded texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a scratch directory named after the process id, so files written by one run
// cannot collide with another concurrent run. TearDown deletes the directory after every test, so
// no test sees another test's inputs or outputs.
class Uirgen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("uirgen_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes the text in binary mode so the UTF-8 labels and escaped quotes reach the tool
  // unchanged, and returns the full path for use on the command line.
  std::string write(const std::string &name, const std::string &text) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  static std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Sends the tool's standard error to err.txt in the scratch directory so its diagnostics stay
  // out of the test log. The value is the raw std::system status, so the tests only check whether
  // it is zero.
  int run(const std::string &args) {
    std::string cmd = std::string(UIRGEN_PATH) + " " + args + " 2>" + (dir / "err.txt").string();
    return std::system(cmd.c_str());
  }

  fs::path dir;
};

// The second control and the second panel have no "id". The header test expects each of them to
// get its 1-based position in its own list, so both P_SECOND and Q become 2. The label with \"1\"
// is there to check escaping in the embed test.
const char *kGood = R"({
  "file": "t.uir",
  "panels": [
    { "id": 11, "const": "P", "controls": [ { "id": 8, "const": "P_TXTRUS", "kind": "textMessage" },
                                            { "const": "P_SECOND", "kind": "numeric" } ] },
    { "const": "Q", "controls": [] } ],
  "menubars": [ { "id": 2, "const": "MOSCR", "menus": [
      { "id": 1, "const": "MOSCR_FILE", "label": "Файл", "items": [
          { "id": 2, "const": "MOSCR_FILE_NEW", "label": "Новая панель \"1\"" },
          { "id": 3, "const": "MOSCR_X", "submenu": { "id": 4, "const": "MOSCR_X_SUBMENU",
              "items": [ { "id": 5, "const": "MOSCR_X_A" } ] } } ] } ] } ]
})";

} // namespace

TEST_F(Uirgen, HeaderHoldsEveryConstant) {
  std::string in = write("t.uir", kGood);
  std::string out = (dir / "t_uir.h").string();
  ASSERT_EQ(run("header " + in + " " + out), 0);
  std::string h = read(out);
  const char *expected[] = {"inline constexpr int P = 11;",
                            "inline constexpr int P_TXTRUS = 8;",
                            "inline constexpr int P_SECOND = 2;", // position in the file
                            "inline constexpr int Q = 2;",
                            "inline constexpr int MOSCR = 2;",
                            "inline constexpr int MOSCR_FILE = 1;",
                            "inline constexpr int MOSCR_FILE_NEW = 2;",
                            "inline constexpr int MOSCR_X = 3;",
                            "inline constexpr int MOSCR_X_SUBMENU = 4;",
                            "inline constexpr int MOSCR_X_A = 5;"};
  // Each expected line may appear anywhere in the header, since their order is not checked. The
  // streamed text names the line that is missing.
  for (const char *line : expected) EXPECT_NE(h.find(line), std::string::npos) << line;
  EXPECT_NE(h.find("#pragma once"), std::string::npos);
}

TEST_F(Uirgen, EmbedKeepsTheTextByteForByte) {
  std::string in = write("t.uir", kGood);
  std::string out = (dir / "embed.cpp").string();
  // The embed command takes the output path first and the inputs after it, the reverse of the
  // header command.
  ASSERT_EQ(run("embed " + out + " " + in), 0);
  std::string cpp = read(out);
  EXPECT_NE(cpp.find("UilRegisterPanelFile(\"t.uir\""), std::string::npos);
  EXPECT_NE(cpp.find("void UilRegisterEmbeddedPanelFiles(void)"), std::string::npos);
  // In the file text the label holds backslash-quote-1-backslash-quote. Once both the backslash
  // and the quote are escaped inside a C string literal, it becomes \\\"1\\\".
  EXPECT_NE(cpp.find(R"(\\\"1\\\")"), std::string::npos) << "quotes and backslashes of the text are escaped";
}

// The cases are a constant defined twice, an identifier with a hyphen, truncated JSON, and a menu
// with no id. Every rejected run must exit non-zero and must not leave x.h behind. Because x.h is
// never created, the existence check stays meaningful on each pass of the loop.
TEST_F(Uirgen, RejectsBadFiles) {
  struct Case {
    const char *name, *text;
  } cases[] = {
      {"conflict", R"({"panels":[{"id":1,"const":"A","controls":[{"id":2,"const":"A","kind":"numeric"}]}]})"},
      {"identifier", R"({"panels":[{"id":1,"const":"A-B"}]})"},
      {"json", R"({"panels":[)"},
      {"noid", R"({"menubars":[{"id":1,"const":"M","menus":[{"const":"M_X"}]}]})"},
  };
  for (const Case &c : cases) {
    std::string in = write(std::string(c.name) + ".uir", c.text);
    EXPECT_NE(run("header " + in + " " + (dir / "x.h").string()), 0) << c.name;
    EXPECT_FALSE(fs::exists(dir / "x.h")) << c.name;
  }
}
