/*
 * Opens a rule archive for a scan: finds the file in the settings folder, works out the password
 * and loads the lines. Each failure ends in a debug line and false, on which the caller goes
 * without these rules.
 */
#include "ScanRuleArchive.h"

#include "FileToolsUnit.h"
#include "RegCleaner5x.h"
#include "StringToolsUnit.h"

bool LoadScanRuleArchive(TRegCleaner& scanner, TRuleArchiveKind kind,
                         TDataArchiveManager& archive) {
    // Cleared before any check, so that an early return cannot leave lines of a previous load
    // behind.
    archive.Lines.Clear();
    const TRuleArchiveInfo& info = RuleArchiveInfo(kind);
    const std::string folder = scanner.Options().SettingsDir;
    const std::string path = WithTrailingBackslash(folder) + std::string(info.FileName);
    if (folder.empty() || !SafeFileExists(path)) {
        scanner.Debug("RegCleaner: " + path + " is missing; no rules loaded");
        return false;
    }
    // The wait decides nothing by itself; a file that still cannot be read fails in the load
    // below.
    WaitForFileAccess(path, 5000);
    // The settings manager's file of the setting, read without it: a scan
    // writes nothing, and may not ask the user anything.
    std::string password = ReadIniValue(WithTrailingBackslash(folder) +
                                            std::string(info.Password.SettingsName) + ".dat",
                                        info.Password.Section, info.Password.Key);
    if (password.empty()) password = info.Password.Default;
    if (LoadRuleArchive(kind, folder, password, archive, nullptr)) return true;
    scanner.Debug("RegCleaner: " + path +
                  " cannot be read or does not read as a rule archive (wrong password or "
                  "damaged file); no rules loaded");
    return false;
}
