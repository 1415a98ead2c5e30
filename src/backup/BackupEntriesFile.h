#pragma once
// The Entries.reg file of a backup set, in the registry editor's import
// format: its header, the lines of one value, and the merge of new key blocks
// into the file, held in memory so that each backup operation writes the file
// once. Any thread, one owner per object.
#include "WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What the header of Entries.reg says about the set.
struct TEntriesHeader {
    bool Regedit4Format = false;
    std::string ProductName;
    std::string ProgramVersion;
    std::string Description;
    std::string Date; // "DD.MM.YYYY"
    std::string Time; // "HH:NN:SS"
};

// The header lines, each ending in CR LF, the closing empty line included.
std::string EntriesFileHeader(const TEntriesHeader& header);

// "\" doubled and a "\" before every double quote.
std::string EscapeRegText(std::string_view text);

// Appends the lines of one value (its raw type and stored bytes; name in the
// ANSI code page, empty for the default value). Strings that read back the
// same as quoted text are written so; everything else in its hex form from
// the stored bytes, so an import gives back the same kind and bytes. False
// when the name cannot stand on one line.
bool AppendValueLines(std::vector<std::string>& lines, std::string_view name, win::DWORD type,
                      const std::vector<win::BYTE>& data);

// "[" + key + "]"; false when the key name cannot stand on one line.
bool MakeKeyHeaderLine(std::string_view fullKeyPath, std::string& line);

// Whether the text holds a line that begins with "[" (a key block).
bool HasKeyHeaderLine(std::string_view text);

// The file as a preamble and key blocks. Merging lines puts each block's
// lines right under the first header that names the same key, or appends a
// new block (one empty line, the header, the lines). Changes since the last
// Commit can be dropped again with Rollback.
class TEntriesFile {
  public:
    void Reset(std::string preamble);
    // `lines` begin with a header line ("[...]").
    void Merge(const std::vector<std::string>& lines);
    void Commit() { journal_.clear(); }
    void Rollback();
    std::string Text() const;
    bool Empty() const { return blocks_.empty(); }

  private:
    struct TBlock {
        std::string Header;
        // Later merges go above earlier ones: written last chunk first.
        std::vector<std::vector<std::string>> Chunks;
    };
    struct TChange {
        std::size_t Block;
        bool NewBlock;
    };
    static std::string KeyOfHeader(std::string_view header);

    std::string preamble_;
    std::vector<TBlock> blocks_;
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<TChange> journal_;
};

// The (key, value name) pairs already written to an Entries.reg, so that
// each value goes in once: key paths without a trailing "\", the empty name
// and "@" alike, letter case folded. Additions since the last Commit can be
// taken back with Rollback.
class TSavedPairs {
  public:
    using TNames = std::unordered_set<std::string>;
    // The names saved of one key (folded once per key, not per value).
    TNames& Key(std::string_view rootName, std::string_view keyPath);
    static std::string FoldName(std::string_view name);
    bool Has(const TNames& names, std::string_view name) const {
        return names.count(FoldName(name)) != 0;
    }
    void Add(TNames& names, std::string_view name);
    void Commit() { journal_.clear(); }
    void Rollback();
    void Clear();

  private:
    std::unordered_map<std::string, TNames> keys_;
    std::vector<std::pair<TNames*, std::string>> journal_;
};
