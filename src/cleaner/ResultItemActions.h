#pragma once
// The custom fix actions on one entry that no results tree holds (a row of
// the registry viewer): they run through the results' own per-entry
// routines, so that a fix, a value rename (kind and bytes kept) and a
// removal with backup are one code for every window. GUI thread only.
#include "CleanerResults.h"

// Mode 0 automatic fix, 1 the given fix text, 2 remove with backup, 3 onto
// the ignore list (as TCleanerResults::ProcessNodeByMode). A fix rewrites
// what item.Reference.Location names: 2 the data, 1 the value's name.
bool ProcessItemByMode(TCleanerResults& engine, const TRegCleanerDataItem& item, TBackupTool& tool,
                       int mode, const std::string& fileReferenceText, const std::string& fixText,
                       TResultsRunHost& host, TIgnoreListHandler* ignoreList);
