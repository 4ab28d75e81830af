// The panel files carried inside the programs.
#include "platform/uil/uil_test.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

int AnyCtrl(int, int, int, void *, int, int) { return 0; }
int AnyPanel(int, int, void *, int, int) { return 0; }
void AnyMenu(int, int, void *, int) {}

const char *kFiles[] = {"telvik.uir", "gp.uir", "fft.uir"};

nlohmann::json ReadSource(const std::string &name) {
  std::ifstream in(std::string(TELVIK_UI_DIR) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return nlohmann::json::parse(s.str());
}

void CollectCallbacks(const nlohmann::json &j, std::set<std::string> &out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "callback" && it->is_string()) out.insert(it->get<std::string>());
      CollectCallbacks(*it, out);
    }
  } else if (j.is_array()) {
    for (const auto &e : j) CollectCallbacks(e, out);
  }
}

} // namespace

// Checked before anything calls the registration function: linking the
// panel-file library is enough.
TEST(UilEmbedded, FilesRegisterThemselvesWhenLinked) {
  for (const char *f : kFiles) EXPECT_EQ(UilIsPanelFileRegistered(f), 1) << f;
  UilRegisterEmbeddedPanelFiles(); // idempotent
  for (const char *f : kFiles) EXPECT_EQ(UilIsPanelFileRegistered(f), 1) << f;
}

// Every panel and menu bar of the embedded files loads once the callback names
// they carry resolve, and not before: the files are well formed for the loader.
TEST(UilEmbedded, EveryPanelAndMenuBarLoadsWhenItsNamesResolve) {
  UilTestReset();
  UilClearCallbacks();
  std::set<std::string> names;
  std::vector<std::pair<std::string, nlohmann::json>> docs;
  for (const char *f : kFiles) {
    docs.emplace_back(f, ReadSource(f));
    CollectCallbacks(docs.back().second, names);
  }
  std::vector<UilCallbackEntry> table;
  for (const std::string &n : names) table.push_back({n.c_str(), AnyCtrl, AnyPanel, AnyMenu});
  ASSERT_EQ(UilRegisterCallbacks(table.data(), static_cast<int>(table.size())), 0);
  int loaded = 0;
  for (const auto &[file, doc] : docs) {
    for (const auto &panel : doc.at("panels")) {
      int id = panel.at("id").get<int>();
      EXPECT_GT(LoadPanel(0, file.c_str(), id), 0) << file << " panel " << id;
      ++loaded;
    }
    if (doc.contains("menubars"))
      for (const auto &bar : doc.at("menubars")) {
        int id = bar.at("id").get<int>();
        EXPECT_GT(LoadMenuBar(0, file.c_str(), id), 0) << file << " menu bar " << id;
      }
  }
  EXPECT_EQ(loaded, 17 + 6 + 2);
  UilClearCallbacks();
  UilTestReset();
}
