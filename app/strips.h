// The channel strips: the selected-channel list, one sample buffer and one strip
// panel per selected channel, stacked in the container XY.
#pragma once

// Rebuilds selChannels, the sample buffers and every strip from the selection,
// then refreshes the acquisition strip, resets the graph view and lays out the
// main window. Returns 0.
int BuildChannelStrips(void);
// Samples of one channel's buffer for the current channel mode and maxRamK:
// (1 with both inputs, else 2) x maxRamK x 1024.
long SampleBufferSize(void);
