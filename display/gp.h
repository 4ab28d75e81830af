// The waveform graph panel GP, its side panel ARM with the graph toolbar, and
// the one view state GraphView in which everything on the graph is expressed.
// Every module that wants the graph redrawn asks through gpRefresh (one
// deferred full redraw per event turn, however many requests).
#pragma once

#include "app/telvik.h"
#include "platform/uil/uil.h"

// --- GraphView: the view state ---------------------------------------------------
extern int totalUnits;        // vertical extent in display units
extern int visibleUnits;      // visible part of it
extern int vScroll;           // units from the top of the extent to the visible top
extern int recordLength;      // samples in the record (copied at each reset)
extern int visibleSamples;    // samples in the visible window
extern int firstSample;       // first visible sample
extern double viewOffset;     // display offset of the reference channel, units
extern double voltsPerUnit;   // Y value per display unit
extern int plotWidth, plotHeight;  // plot area of GP_GRAPH, pixels
extern int plotLeft, plotTop;
extern double cursorTime[2], cursorValue[2];
extern int cursorSample[2];
extern int lensStartSample, lensStartUnit, lensPlot, Wbar, Hbar;
extern double lensStartX, lensStartY;
extern int horizontalBar, verticalBar;   // scroll bars on GP (0 until created)

// Handles owned by the graph module.
extern int gpPanel;   // GP
extern int hsPanel;   // HS, the map window
extern int spPanel;   // SP, the spectrum readout

// The graph toolbar: ten one-button toolbars on ARM.
inline constexpr int kGpToolCount = 10;
extern ToolItem gpTools[kGpToolCount];
enum {
    GPT_MAP = 0, GPT_RED = 1, GPT_BLUE = 2, GPT_ZOOMX = 3, GPT_ZOOMY = 4,
    GPT_LENS = 5, GPT_RESET = 6, GPT_SHIFT = 7, GPT_UNDO = 8, GPT_SCALE = 9
};

// --- Entry points ---------------------------------------------------------------
void gpNew(int mainPanel);          // loads GP, HS, SP, ARM, PII; builds the graph toolbar
void gpSet(void);                   // resets the view from DOSC and posts the redraw
void gpCalibr(int unused);          // technological reset, no redraw
void gpRefresh(void);               // posts the full redraw (coalesced)
void PostGraphRefresh(void *data);  // the full redraw (deferred)
void gpRefreshAct(void);            // active channels' offset to the view's, then redraw at once
void gpDelete(void);                // deletes every trace now
// After the record was discarded with its channels ("Новая панель"): the
// graph, the map and the spectrum window show nothing of it.
void gpForgetRecord(void);
void gpPrint(int channel);          // pops up one channel's visible window
void gpSize(int mainPanel);         // lays out GP, ARM and PP
int gpResize(int panel, int event, void *callbackData, int eventData1, int eventData2);
int ArmMove(int panel, int event, void *callbackData, int eventData1, int eventData2);
int gpActiv(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);

// --- Measuring cursors and the map window (gp_cursors) -----------------------------
void gpCursor(int n, int idx);      // places cursor n (1 red, 2 blue) at window offset idx
void drawHistory(void);             // redraws the map window
int gpARM(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);
int gpMove0(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);
int gpHistory(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);
int ClosePanelHistory(int panel, int event, void *callbackData, int eventData1, int eventData2);
int gpUpdateHistory(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// --- Mouse zoom, lens and shift (gp_zoom) --------------------------------------------
int gpUpdateMarker(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int gpRscr(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);

// --- Scroll buttons and scroll bars (gp_scroll) --------------------------------------
extern int scrollMoving;   // 1 while a move toggle holds a continuous scroll running
extern int scrollButton;   // the move toggle that started it
void gpPlaceScrolls(int top, int bottom, int left, int right);
int SEScrolCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int MoveScrolCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
void MoveScrolStep(void *data);
int ScrolH(int panel, int bar, int event, void *callbackData, int proposedValue, int *value);
int ScrolW(int panel, int bar, int event, void *callbackData, int proposedValue, int *value);

extern const UilCallbackEntry kGpCallbacks[];
extern const int kGpCallbackCount;
