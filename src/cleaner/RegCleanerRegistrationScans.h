#pragma once
// The scans of the fixed areas where programs register their files: the
// uninstall entries with the application-management cache (category 2),
// the help files (8), the application paths (9) and the shared components
// (11). Scanner thread only.
class TRegCleaner;

void ScanUninstallEntries(TRegCleaner& scanner);
void ScanHelpFiles(TRegCleaner& scanner);
void ScanAppPaths(TRegCleaner& scanner);
void ScanSharedComponents(TRegCleaner& scanner);
