// A small panel file of our own and callbacks that record what they receive.
#pragma once

#include "platform/uil/uil_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Panel, control and menu numbers of fixture.uir.
enum {
  // These numbers must match the ids in kFixtureUir. Panels, controls, menu bars and menu items
  // are each numbered in their own scope, so MAIN, MAIN_NUM, MBAR and MBAR_FILE can all equal 1.
  MAIN = 1,
  MAIN_NUM = 1,
  MAIN_DBL = 2,
  MAIN_SHORT = 3,
  MAIN_USHORT = 4,
  MAIN_UINT = 5,
  MAIN_RING = 6,
  MAIN_LIST = 7,
  MAIN_STR = 8,
  MAIN_TOGGLE = 9,
  MAIN_GRAPH = 10,
  MAIN_TXT = 11,
  MAIN_PIC_A = 12,
  MAIN_PIC_B = 13,
  MAIN_TEXTRING = 14,
  CHILD = 2,
  CHILD_BTN = 1,
  GRANDCHILD = 3,
  // These are the deliberately broken entries. BADCB names a callback that kFixtureCallbacks does
  // not register, BADKIND has a control of kind "slider" with no "const", and BADMB has a menu
  // item whose callback "Missing" is also unregistered.
  BADCB = 4,
  BADKIND = 5,
  MBAR = 1,
  MBAR_FILE = 1,
  MBAR_FILE_NEW = 2,
  MBAR_FILE_SUB = 3,
  MBAR_FILE_SUB_MENU = 4,
  MBAR_FILE_SUB_A = 5,
  MBAR_FILE_QUIT = 6,
  MBAR_EDIT = 7,
  MBAR_EDIT_COPY = 8,
  BADMB = 2,
};

// The fixture uses numeric controls of each data type, two rings (MAIN_RING with double values and
// MAIN_TEXTRING with string values), and a list box, string, toggle, graph, text and picture
// buttons. It also has a parent chain MAIN, then CHILD, then GRANDCHILD, and a menu bar with a
// nested submenu, a checked item and an accelerator.
inline const char *kFixtureUir = R"json({
  "file": "fixture.uir",
  "panels": [
    { "id": 1, "const": "MAIN", "title": "Main", "parent": null, "top": 10, "left": 20, "width": 400, "height": 300,
      "callback": "MainPanelCb", "minWidth": 100, "minHeight": 80,
      "controls": [
        { "id": 1, "const": "MAIN_NUM", "kind": "numeric", "label": "N", "top": 5, "left": 5, "width": 60, "height": 20,
          "callback": "CtrlCb", "labelPos": "left", "dataType": "int", "value": 5, "min": 0, "max": 100, "inc": 1, "mode": "hot" },
        { "id": 2, "const": "MAIN_DBL", "kind": "numeric", "dataType": "double", "value": 0.5, "min": -1.5, "max": 2.5,
          "precision": 3 },
        { "id": 3, "const": "MAIN_SHORT", "kind": "numeric", "dataType": "short" },
        { "id": 4, "const": "MAIN_USHORT", "kind": "numeric", "dataType": "ushort" },
        { "id": 5, "const": "MAIN_UINT", "kind": "numeric", "dataType": "uint" },
        { "id": 6, "const": "MAIN_RING", "kind": "ring", "dataType": "double", "callback": "CtrlCb",
          "items": [ { "label": "1 мкс", "value": 1e-6 }, { "label": "2 мкс", "value": 2e-6 },
                     { "label": "5 мкс", "value": 5e-6 } ], "value": 2e-6 },
        { "id": 7, "const": "MAIN_LIST", "kind": "listBox", "callback": "CtrlCb",
          "items": [ { "label": "a", "value": 10 }, { "label": "b", "value": 20 } ] },
        { "id": 8, "const": "MAIN_STR", "kind": "string", "text": "abc", "maxLength": 8 },
        { "id": 9, "const": "MAIN_TOGGLE", "kind": "toggleButton", "onText": "Вкл", "offText": "Выкл",
          "onColor": "0x00FF00", "offColor": "0x808080", "callback": "CtrlCb" },
        { "id": 10, "const": "MAIN_GRAPH", "kind": "graph", "top": 40, "left": 30, "width": 300, "height": 200,
          "callback": "GraphCb", "cursors": 3, "cursorsEnabled": [true, false], "xName": "t, s", "yName": "U, V", "yRightName": "U2" },
        { "id": 11, "const": "MAIN_TXT", "kind": "textMessage", "text": "Привет", "fontSize": 10 },
        { "id": 12, "const": "MAIN_PIC_A", "kind": "pictureButton", "image": "buttons/a.ico", "callback": "CtrlCb" },
        { "id": 13, "const": "MAIN_PIC_B", "kind": "pictureButton", "image": "buttons/b.ico", "callback": "CtrlCb" },
        { "id": 14, "const": "MAIN_TEXTRING", "kind": "ring",
          "items": [ { "label": "None", "value": "none" }, { "label": "Hanning", "value": "hann" } ] }
      ] },
    { "id": 2, "const": "CHILD", "parent": "MAIN", "top": 50, "left": 60, "width": 100, "height": 50, "sizable": false,
      "callback": "ChildPanelCb",
      "controls": [ { "id": 1, "const": "CHILD_BTN", "kind": "commandButton", "text": "OK", "callback": "CtrlCb" } ] },
    { "id": 3, "const": "GRANDCHILD", "parent": "CHILD", "controls": [] },
    { "id": 4, "const": "BADCB", "callback": "NoSuchCallback", "controls": [] },
    { "id": 5, "const": "BADKIND", "controls": [ { "id": 1, "kind": "slider" } ] }
  ],
  "menubars": [
    { "id": 1, "const": "MBAR",
      "menus": [
        { "id": 1, "const": "MBAR_FILE", "label": "Файл",
          "items": [
            { "id": 2, "const": "MBAR_FILE_NEW", "label": "Новая", "callback": "MenuCb", "accelerator": "Ctrl+N" },
            { "id": 3, "const": "MBAR_FILE_SUB", "label": "Ещё",
              "submenu": { "id": 4, "const": "MBAR_FILE_SUB_MENU",
                           "items": [ { "id": 5, "const": "MBAR_FILE_SUB_A", "label": "A", "callback": "MenuCb",
                                        "checked": true } ] } },
            { "id": 6, "const": "MBAR_FILE_QUIT", "label": "Выход", "callback": "MenuCb" } ] },
        { "id": 7, "const": "MBAR_EDIT", "label": "Правка",
          "items": [ { "id": 8, "const": "MBAR_EDIT_COPY", "label": "Копировать" } ] } ] },
    { "id": 2, "const": "BADMB",
      "menus": [ { "id": 1, "label": "X", "items": [ { "id": 2, "label": "Y", "callback": "Missing" } ] } ] }
  ]
})json";

// The meaning of the fields depends on the callback. For a control callback, a is the panel and b
// the control. For a panel callback, a is the panel and b is 0. For a menu callback, a is the menu
// bar, b the item, event is 0 and data1 holds the panel.
struct RecordedEvent {
  std::string who; // callback name
  int a = 0, b = 0, event = 0;
  int data1 = 0, data2 = 0;
  void *callbackData = nullptr;
};

// A function-local static lets this header-only inline function share one vector across every
// translation unit that includes it. The vector is built on first use and cleared by
// UilFixture::SetUp.
inline std::vector<RecordedEvent> &Recorded() {
  static std::vector<RecordedEvent> events;
  return events;
}

inline int CtrlCb(int panel, int control, int event, void *data, int d1, int d2) {
  Recorded().push_back({"CtrlCb", panel, control, event, d1, d2, data});
  return 0;
}
inline int GraphCb(int panel, int control, int event, void *data, int d1, int d2) {
  Recorded().push_back({"GraphCb", panel, control, event, d1, d2, data});
  return 0;
}
inline int MainPanelCb(int panel, int event, void *data, int d1, int d2) {
  Recorded().push_back({"MainPanelCb", panel, 0, event, d1, d2, data});
  return 0;
}
inline int ChildPanelCb(int panel, int event, void *data, int d1, int d2) {
  Recorded().push_back({"ChildPanelCb", panel, 0, event, d1, d2, data});
  return 0;
}
// Menu callbacks return nothing and get no event code, so the panel argument is stored in data1.
inline void MenuCb(int menuBar, int item, void *data, int panel) {
  Recorded().push_back({"MenuCb", menuBar, item, 0, panel, 0, data});
}

// Each entry gives a name, then a control, a panel and a menu callback pointer, and only the slot
// matching the callback's kind is filled. The count of 5 passed in SetUp must match the length of
// this array.
inline const UilCallbackEntry kFixtureCallbacks[] = {
    {"CtrlCb", CtrlCb, nullptr, nullptr},       {"GraphCb", GraphCb, nullptr, nullptr},
    {"MainPanelCb", nullptr, MainPanelCb, nullptr}, {"ChildPanelCb", nullptr, ChildPanelCb, nullptr},
    {"MenuCb", nullptr, nullptr, MenuCb},
};

class UilFixture : public ::testing::Test {
 protected:
  // The order matters. Library state, the recorded events and the callback table are all cleared
  // first, so nothing leaks from an earlier test. The panel file and the callbacks must be
  // registered before LoadPanel can resolve the names. Any failed ASSERT here stops the test
  // before its body runs.
  void SetUp() override {
    UilTestReset();
    Recorded().clear();
    UilClearCallbacks();
    ASSERT_EQ(UilRegisterPanelFile("fixture.uir", kFixtureUir), 0);
    ASSERT_EQ(UilRegisterCallbacks(kFixtureCallbacks, 5), 0);
    // Parent 0 loads MAIN as a top-level panel. The returned handle, not the MAIN resource number,
    // is what the tests pass to later calls, and it must be positive.
    main = LoadPanel(0, "fixture.uir", MAIN);
    ASSERT_GT(main, 0);
  }
  // Resetting again after each test means no panel or callback outlives it.
  void TearDown() override { UilTestReset(); }

  int main = 0;
};
