/*
 * Grants every permission request; StartGate reads the stored mode and asks SecurityAllows for
 * modes 1 and 2, but its own result does not depend on either.
 */
#include "Security.h"

#include "BigIni.h"
#include "FileToolsUnit.h"
#include "StringToolsUnit.h"

bool SecurityAllows(int /*action*/) {
    return true;
}

int ReadSecurityMode(std::string_view settingsFolder) {
    const std::string file = WithTrailingBackslash(settingsFolder) + "Security.dat";
    int mode = 0;
    if (!TryParseIniInteger(ReadIniValue(file, "Settings", "Mode"), mode)) return 0;
    return mode;
}

bool StartGate(std::string_view settingsFolder, int runMode) {
    const int mode = ReadSecurityMode(settingsFolder);
    // Run modes 0 and 1 ask for action 1, others for action 2.
    if (mode == 1 || mode == 2) SecurityAllows(runMode != 0 && runMode != 1 ? 2 : 1);
    return true;
}
