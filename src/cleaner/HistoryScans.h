#pragma once
// The history programs keep in the registry. The walk recognises
// most-recently-used lists by the shape of their value names and by what
// their values name; the history rules of "HistoryCleaner.xdat" name such
// lists for known programs. Everything is reported as kind 112. Scanner
// thread, unless a function says it is plain text work.
#include "RegDataList.h"
#include "StringList.h"

#include <string>
#include <string_view>
#include <vector>

class TRegCleaner;

// Category 12: the walk to depth 4, then the history rules.
void ScanMruAndHistory(TRegCleaner& scanner);
// Category 15: the walk over the two "Software" roots' own values.
void ScanMruShallow(TRegCleaner& scanner);

// The walk over HKEY_CURRENT_USER\Software and HKEY_LOCAL_MACHINE\Software.
void ScanMru(TRegCleaner& scanner, bool shallow);
// Reports the values of the key that form a list.
void AnalyzeMruKey(TRegCleaner& scanner, std::string_view key);
// Keeps the names only when their texts mostly name valid paths, none in a
// system folder and few program files.
void ValidateMruByData(TRegCleaner& scanner, TStringList& names, std::string_view key);
// The same for a key whose name says it holds a list; an "Index" or
// "MRUIndex" value that lists one-letter names decides alone.
void ValidateMruByOrder(TRegCleaner& scanner, TStringList& names, std::string_view key);

// The rules of "HistoryCleaner.xdat", one group per program.
void ScanHistoryRules(TRegCleaner& scanner);
// Adds the entries one rule section (its lines joined) stands for: with
// "AllData" the whole key tree, with "AllValues" every value, else the
// values "BaseValue" numbers, those the "ListingValue" lists, the
// "SingleValue" and the subkeys "SubKeyBase" numbers (0 to 100, whole keys);
// "SubKeys" applies them to every key below as well.
void ApplyHistoryRule(TRegCleaner& scanner, std::string_view ruleText, TRegDataList& entries);
// The existing keys a rule key stands for under every root, its first "*"
// standing for every subkey there.
std::vector<std::string> ExpandRuleKey(TRegCleaner& scanner, std::string_view keyText);

// --- Plain text work, any thread.

// Keeps only the value names that form a list: a numbered group sharing a
// stem, or a run of neighbours that follow each other.
void FilterMruNames(TStringList& names);
// Two value names of one list.
bool SimilarNames(std::string_view a, std::string_view b);
// Percentage of texts that name program files.
int ExecutableShare(const TStringList& texts);
