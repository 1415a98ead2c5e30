#pragma once
// A rule archive as a scan opens it: from the scan's settings folder, with
// the password the settings hold (the archive's default when none is set).
// Scanner thread.
#include "DataArchiveManagerUnit.h"
#include "RuleArchives.h"

class TRegCleaner;

// False, with `archive` empty and one debug line of the scan saying why,
// when the file is missing, cannot be read or does not read as a rule
// archive (a wrong password gives bytes of no form).
bool LoadScanRuleArchive(TRegCleaner& scanner, TRuleArchiveKind kind, TDataArchiveManager& archive);
