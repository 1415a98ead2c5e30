#pragma once
// Where files of a given name lie on the fixed drives: file name -> folders,
// so that a moved file can be found again. Names are matched with
// CompareText (ASCII letters folded); a name's folders are kept once each,
// in the order they were added. Used on the GUI thread only; no locking.
#include "StringList.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TFileSystemCache {
  public:
    TFileSystemCache() = default;

    void Clear();

    // Adds the folder of a path to its name. Paths holding "<", ">" or a
    // line break cannot be stored in the cache file and are skipped.
    void Add(std::string_view path);

    // Every folder of the name followed by the name as first stored; empty
    // for an unknown name.
    std::unique_ptr<TStringList> Find(std::string_view name) const;

    int NameCount() const { return static_cast<int>(nodes_.size()); }
    int PathCount() const { return pathCount_; }

    // The folder up to and including the last "\" and the rest.
    struct TSplitPath {
        std::string Folder;
        std::string Name;
    };
    static TSplitPath SplitPath(std::string_view path);

    // "FileCache.dat": one CR LF line per name, "<name>@<folder><folder>...",
    // in the order the names were first added (or read), so loading and
    // saving a file keeps its order. Saving replaces the file through a
    // temporary file; false on failure, the old file kept.
    std::string SaveToText() const;
    void LoadFromText(std::string_view text, bool pause = false);
    // Files on Windows paths of the opened system, and on host paths.
    bool SaveToFile(std::string_view path) const;
    bool SaveToHostFile(const std::filesystem::path& file) const;
    // Nothing happens when the file does not exist or cannot be read (false);
    // otherwise the cache is replaced by the file's names. Pauses 10 ms every
    // 201 lines to leave time to the other threads at start-up.
    bool LoadFromFile(std::string_view path);
    bool LoadFromHostFile(const std::filesystem::path& file);

  private:
    struct TNode {
        std::string Name;
        std::vector<std::string> Folders;
        // Upper-cased folders, once a name lies in many folders (desktop.ini
        // in thousands), so that adding one does not scan them all.
        std::unique_ptr<std::unordered_set<std::string>> Known;
    };
    struct TNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    static bool AddFolder(TNode& node, std::string folder);

    // Names in the order they came; the map finds them by name.
    std::vector<TNode> nodes_;
    std::map<std::string, std::size_t, TNameLess> index_;
    int pathCount_ = 0;
};
