#pragma once
// The custom fix actions on one entry that no results tree holds (a row of
// the registry viewer): they run through the results' own per-entry
// routines, so that a fix, a value rename (kind and bytes kept) and a
// removal with backup are one code for every window; and the backup set
// such actions start with. GUI thread only.
#include "CleanerResults.h"

#include <memory>
#include <string>

// A new set of `typeCode` in `folder`; false, said through the host, when it
// could not be made (then nothing may change).
bool CreateBackupSet(TBackupTool& tool, TResultsRunHost& host, const std::string& folder,
                     const std::string& description, const TResultsRunContext& context,
                     int typeCode);
// The backup question of a removal or fix and its tool with a set of type 9
// in the backup folder (no set for "no backup"); none when cancelled or when
// the set could not be made.
std::unique_ptr<TBackupTool> AskForBackupTool(TResultsRunHost& host, const TCleanerTexts& texts,
                                              const TResultsRunContext& context);

// Mode 0 automatic fix, 1 the given fix text, 2 remove with backup, 3 onto
// the ignore list (as TCleanerResults::ProcessNodeByMode). A fix rewrites
// what item.Reference.Location names: 2 the data, 1 the value's name.
bool ProcessItemByMode(TCleanerResults& engine, const TRegCleanerDataItem& item, TBackupTool& tool,
                       int mode, const std::string& fileReferenceText, const std::string& fixText,
                       TResultsRunHost& host, TIgnoreListHandler* ignoreList);
