#pragma once
// The lists of items the user told a tool to ignore for good, one sorted file
// per kind in the settings folder, one entry per line. Entries compare with
// CompareText (ASCII letters folded); lookups are binary searches. Every
// addition is written to the file at once.
#include <string>
#include <string_view>
#include <vector>

enum TIgnoreListKind : int {
    ilkFiles = 0,
    ilkFolders = 1,
    ilkRegistryManager = 2,
    ilkRegistry = 3, // registry cleaner and registry viewer
    ilkSoftware = 4,
    ilkHistoryCleaner = 5,
};

// The list file of a kind; empty for an unknown kind.
std::string IgnoreListFileName(int kind);

// Not synchronized: one thread at a time (the GUI thread, or a scan joined before it).
class TIgnoreListHandler {
  public:
    // Loads the kind's file from the folder when it exists. A file of the old
    // INI form, or one an editor saved as UTF-8 or UTF-16, is converted and
    // written anew, after a copy of it was kept.
    TIgnoreListHandler(std::string_view folder, int kind, std::string defaultValueName);
    // Writes what is not yet written.
    ~TIgnoreListHandler();
    TIgnoreListHandler(const TIgnoreListHandler&) = delete;
    TIgnoreListHandler& operator=(const TIgnoreListHandler&) = delete;

    const std::vector<std::string>& Entries() const { return entries_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& DefaultValueName() const { return defaultValueName_; }

    // Writes the entries, together with those another handler of the same
    // file added meanwhile, when there is a file and at least one entry. True
    // when the file holds them.
    bool Save();

    bool NotListed(std::string_view text) const;
    bool KeyNotListed(std::string_view key) const;
    // Neither key + text nor the key alone is listed.
    bool KeyPlusTextNotListed(std::string_view key, std::string_view text) const;

    // Each gives false when the file does not hold the entry afterwards: a
    // blank entry or one with a line break is refused; one that could not be
    // written stays listed while the handler lives.
    bool AddText(std::string_view text);
    bool AddKey(std::string_view key);
    bool AddKeyPlusText(std::string_view key, std::string_view text);
    // The key alone when the value name is the default value's or "{KEY}".
    bool AddKeyValue(std::string_view key, std::string_view valueName);

  private:
    void Load();
    bool AddEntry(std::string entry);
    // Takes in what the file holds now; false when it cannot be read.
    bool MergeFileEntries();

    std::vector<std::string> entries_;
    std::string fileName_;
    std::string defaultValueName_;
    bool dirty_ = false;    // entries that the file does not hold yet
    bool readOnly_ = false; // the file could not be read or kept: never overwritten
};

// The entries of an ignore list file as it is stored, old or current form,
// in file order. `oldForm` tells which form it was.
std::vector<std::string> ParseIgnoreListText(std::string_view text, bool& oldForm);
