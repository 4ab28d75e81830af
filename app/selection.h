// The selection dialog SI: found and open modules, all and selected channels,
// the channel mode; and the relinking of the working lists (setOSC).
#pragma once

#include <cstdint>
#include <string>

#include "platform/uil/uil.h"

// Relinks foundList, openList and allChannels, sets the channel mode of every open
// module, then builds the channel strips. Returns 0.
int setOSC(void);

// Colour 0xRRGGBB of a channel by found position, input and sub-channel.
int ChannelColour(int foundPosition, int input, int sub);
// Item text of the open-module and channel lists: the colour escape (grey for a module
// whose session is 1, else black) followed by the UTF-8 text.
std::string ListItemText(uint32_t session, const std::string &text);

int OpenListI(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int OpenI(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseListI(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseI(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int OpenListV(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int OpenV(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseListV(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CloseV(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int RegimCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

extern const UilCallbackEntry kSelectionCallbacks[];
extern const int kSelectionCallbackCount;
