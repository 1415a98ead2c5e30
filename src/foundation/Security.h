#pragma once
// The permission gate asked before every removal and fix and at start-up. In
// this system it grants every request.
#include <string>
#include <string_view>

// Callers pass 3 before removals and fixes, 4 before other changes.
bool SecurityAllows(int action);
// "Mode" of section "Settings" of "Security.dat" in the settings folder; 0
// when the file is missing or the value is no number.
int ReadSecurityMode(std::string_view settingsFolder);
// Asked by the first window at start-up.
bool StartGate(std::string_view settingsFolder, int runMode);
