#pragma once
// Registry settings of software that is no longer installed. Category 6
// judges every vendor key under the two "Software" roots by the files its
// texts name; category 7 weighs, for each program of "MetaDB.xdat", the
// keys and values it is known to leave behind. Both score a key tree with
// IsKeyObsolete. Scanner thread, unless a function says it is plain text work.
#include "StringList.h"

#include <string>
#include <string_view>

class TRegCleaner;

// Category 6.
void ScanObsoleteSoftware(TRegCleaner& scanner);
// Category 7.
void ScanSoftwareTraces(TRegCleaner& scanner);

// How IsKeyObsolete weighs the evidence.
enum TObsoleteMode : int {
    omSoftwareKey = 0,  // a vendor key of unknown software
    omKnownProgram = 1, // a key of a program the rule archive names
    omFileType = 2,     // a file-type key
};

// Evidence gathered over the texts of a key tree.
struct TObsoleteEvidence {
    int Present = 0; // the program is installed
    int Missing = 0; // it is gone
    int Texts = 0;   // non-blank texts seen
};

// The key tree looks left over. A tree of 51 keys or more never does.
bool IsKeyObsolete(TRegCleaner& scanner, std::string_view key, std::string_view softwareName,
                   TObsoleteMode mode);
// Appends the value texts and names of the key tree, pre-order; stops
// walking once `keyCount` reaches `keyLimit`.
void CollectKeyTexts(TRegCleaner& scanner, std::string_view key, TStringList& datas,
                     TStringList& names, int& keyCount, int keyLimit);
// Adds the evidence of the texts: a file that exists weighs half as much
// again as a missing one, and a path that names the program or a program
// file weighs more than another.
void ScoreKeyTexts(TRegCleaner& scanner, const TStringList& texts, std::string_view softwareName,
                   TObsoleteEvidence& evidence);

// --- Plain text work, any thread.

// Paths that prove nothing about a program: short ones, drive roots and
// first-level folders, the browser cache, and the search folders.
bool IsSystemOrTempPath(std::string_view path, const TStringList& searchFolders);
bool NameMatchesText(std::string_view a, std::string_view b, std::string_view softwareName);
bool HasExecutableExtension(std::string_view text);
// A key two or three levels below "Software" of HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE.
bool IsSoftwareVendorKey(std::string_view key);
// A key below Applications, App Paths or Uninstall.
bool IsAppRegistrationKey(std::string_view key);
// A direct subkey of HKEY_CLASSES_ROOT.
bool IsClassRootSubKey(std::string_view key);
// The first occurrence of each macro of a trace text expanded: the root
// abbreviations, "%bk01%".."%bk17%" (common registry paths) and the folder
// macros, which name the folders of the opened system.
std::string ExpandTraceMacros(std::string_view text);
