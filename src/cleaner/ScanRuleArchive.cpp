#include "ScanRuleArchive.h"

#include "FileToolsUnit.h"
#include "RegCleaner5x.h"
#include "SettingsManagerUnit.h"
#include "StringToolsUnit.h"

bool LoadScanRuleArchive(TRegCleaner& scanner, TRuleArchiveKind kind,
                         TDataArchiveManager& archive) {
    archive.Lines.Clear();
    const TRuleArchiveInfo& info = RuleArchiveInfo(kind);
    const std::string folder = scanner.Options().SettingsDir;
    const std::string path = WithTrailingBackslash(folder) + std::string(info.FileName);
    if (folder.empty() || !SafeFileExists(path)) {
        scanner.Debug("RegCleaner: " + path + " is missing; no rules loaded");
        return false;
    }
    WaitForFileAccess(path, 5000);
    std::string password;
    {
        // Read only: a scan writes no settings.
        TSettingsManager settings(folder);
        password = settings.ReadRawString(info.Password.SettingsName, info.Password.Section,
                                          info.Password.Key, info.Password.Default);
    }
    if (password.empty()) password = info.Password.Default;
    if (LoadRuleArchive(kind, folder, password, archive, nullptr)) return true;
    scanner.Debug("RegCleaner: " + path +
                  " cannot be read or does not read as a rule archive (wrong password or "
                  "damaged file); no rules loaded");
    return false;
}
