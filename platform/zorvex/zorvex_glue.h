// Wiring of the simulated bench to the user-interface library: the bench
// keeps time on the UI clock (virtual in tests) and delivers its completion
// handlers from the UI's event processing. Programs and system tests call
// BenchAttach() once before anything talks to the driver (again after a
// reset of the UI core, which drops event sources).
#pragma once

void BenchAttach(void);
