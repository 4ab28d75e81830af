// Shared header of the application core: the state record, the panel handles,
// the program flags, the main toolbar record and the error box.
#pragma once

#include <cstdint>
#include <string>

#include "app/dosc.h"
#include "platform/uil/uil.h"

#ifndef TELVIK_TECHNOLOGICAL
#define TELVIK_TECHNOLOGICAL 1
#endif

// --- Panel handles -------------------------------------------------------------------
// Panels[mode] is the settings strip of an operating mode, Panels[10 + mode] its second
// strip; 5 SI, 7 ARM, 8 ARM1, 9 XY, 20 PP, 21 MSG, 23 PII.
inline constexpr int kPanelSlots = 30;
extern int Panels[kPanelSlots];
extern int MainPanel;     // P
extern int MainMenuBar;   // MOSCR, attached to P
extern int AboutPanel;    // ABOUT
extern int MfPanel;       // MF (frequency meter)
extern int RchPanel;      // RCH (knob panel)

// --- Program flags ---------------------------------------------------------------------
extern int ExitFlag;      // set once by QuitApp; every loop polls it
extern int ChangeFlag;    // an acquisition setting changed: the next start reconfigures
extern int32_t Status;    // last driver status of the application core

// A toolbar button. The main toolbar pTools and the graph toolbar gpTools use it.
struct ToolItem {
    int toolbar;                  // the toolbar made for this button
    int panel;                    // panel of the button's control
    int ctrl;                     // control of the button on that panel
    int value;                    // the toggle's value
    int kind;                     // VAL_TB_COMMAND_BUTTON or VAL_TB_TOGGLE_BUTTON
    ToolbarCallbackPtr callback;  // or nullptr
    char description[256];
    char image[256];              // icon file, relative path
};

// Items of the main toolbar.
enum { kToolEeprom = 0, kToolCycle = 1, kToolRun = 2, kToolConfig = 3, kMainTools = 4 };
extern ToolItem pTools[kMainTools];

// The values of the buttons "Запуск", "Цикл" and "Конфигурация": they are the value
// fields of their pTools items, so the flag and the button's record are one datum.
// Code that changes a flag itself also shows it on the button with SetToolButton.
extern int &RunFlag;
extern int &CycleFlag;
extern int &ConfigFlag;

// Stores value in the item's value field and shows it on its toolbar (when built).
void SetToolButton(int item, int value);

// --- Frame entry points ------------------------------------------------------------------
int WinMain(void *instance, void *prevInstance, char *cmdLine, int showCmd);
void QuitApp(void);
// Shows the failing function's name and the driver's text for Status, titled with the
// display name of the open instrument that has this session (else "TELVIK").
void errMsg(uint32_t session, const char *functionName);
// The same box for a known instrument (its session and display name), also before the
// instrument is in the open list.
void errMsgFor(const InstrumentRec *rec, const char *functionName);

// Texts at the UI boundary. The driver's texts and the record's text fields are
// Windows-1251; a driver text that is already valid UTF-8 is taken as it is.
std::string DriverTextUtf8(const char *text);
std::string RecordTextUtf8(const char *field, size_t size);   // a zero-terminated field of DOSC
void RecordTextSet(char *field, size_t size, const std::string &utf8);  // stores UTF-8 as Windows-1251
int ClosePanel(int panel, int event, void *callbackData, int eventData1, int eventData2);
void CloseAllInstrss(void);
