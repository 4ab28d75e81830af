// The calibration loop of the technological mode: "Запуск" in mode 2 calibrates
// every active channel at its range or, with "Цикл" pressed, at a run of ranges.
#pragma once

// Deferred call posted by the start button in mode 2; its data is ignored.
void Cal_Tst(void *callbackData);
