#pragma once
// Wine's registry text format ("WINE REGISTRY Version 2"): the key tree a hive
// file holds, and reading and writing that text. No locking here: the store
// guards the tree.
//
// Each key remembers the text it was loaded from while it is unchanged, so a
// file saved after a few changes keeps every other key byte for byte.
#include "RegistryNames.h"
#include "WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {

class RegistryHive;

struct TRegValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The values of a key in load or creation order, as Windows lists them, and
// found by name in any letter case: through a hash of the folded names once
// the key holds more than a few, so that loading or querying every value of
// a key of thousands stays linear. Guarded by the hive's lock like the key.
// Many reading threads or one writing one, under the lock of the key's hive.
class TRegValueList {
  public:
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const TRegValue& operator[](size_t i) const { return items_[i]; }
    std::vector<TRegValue>::const_iterator begin() const { return items_.begin(); }
    std::vector<TRegValue>::const_iterator end() const { return items_.end(); }

    const TRegValue* Find(std::u16string_view name) const;
    TRegValue* Find(std::u16string_view name);
    // `value.name` must not be held yet.
    void Add(TRegValue value);
    // Replaces the value of the same name, else adds it.
    void Put(TRegValue value);
    void Erase(const TRegValue* value);

  private:
    static constexpr size_t kIndexFrom = 8;
    const TRegValue* Find(std::u16string_view name, std::uint64_t hash) const;
    void Append(TRegValue value, std::uint64_t hash);
    void Rebuild();
    void Index(size_t position);

    std::vector<TRegValue> items_;
    struct TSlot {
        std::uint32_t position = 0; // + 1; 0 is a free slot
        std::uint32_t tag = 0;      // the high half of the folded name's hash
    };
    std::vector<TSlot> slots_;
    std::vector<std::uint64_t> hashes_; // of each value's folded name, once indexed
};

struct TRegKeyNode {
    std::u16string name;                               // stored case
    TRegKeyNode* parent = nullptr;                     // null at a hive root and once deleted
    RegistryHive* hive = nullptr;                      // set by the store
    std::vector<std::shared_ptr<TRegKeyNode>> subKeys; // case-insensitive name order
    TRegValueList values;
    FILETIME lastWrite = 0;
    std::u16string className;
    bool hasClass = false;
    bool isLink = false;
    bool isVolatile = false;
    bool deleted = false;
    // The key's text in the file it came from; empty once the key changed.
    std::string_view rawText;

    // Index of the subkey, or of where it would go (found=false).
    size_t FindSubKey(std::u16string_view name, bool& found) const;
    TRegKeyNode* SubKey(std::u16string_view name) const;
    const TRegValue* Value(std::u16string_view name) const;
    TRegValue* Value(std::u16string_view name);
};

struct TRegFileError {
    size_t line = 0; // 1-based; 0 when the error is not tied to a line
    std::string message;
};

// A parsed hive file. Unchanged keys point into `source`.
struct TRegFileImage {
    std::shared_ptr<const std::string> source;
    std::string header;        // everything before the first key
    std::u16string relativeTo; // e.g. REGISTRY\User\S-1-5-21-0-0-0-1000
    std::shared_ptr<TRegKeyNode> root;
    size_t keyCount = 0; // keys written in the file
};

bool ParseWineRegistry(std::shared_ptr<const std::string> text, TRegFileImage& image,
                       TRegFileError& error);

// Where each written key's text lies in the output, so the store can keep it
// as the key's raw text once the file is safely on disk.
struct TRegFileOutput {
    std::string text;
    std::vector<std::pair<TRegKeyNode*, std::pair<size_t, size_t>>> spans;
};

// Writes `root` and its subtree below `header`. Paths are relative to root.
// With `reuseRawText`, unchanged keys are written as they were loaded.
void SerializeWineRegistry(const TRegKeyNode& root, std::string_view header, bool reuseRawText,
                           TRegFileOutput& out);

std::string MakeWineRegistryHeader(std::u16string_view relativeTo, std::string_view arch);

// The escaped form of a name or string as Wine writes it; `delimiters` are
// escaped with a backslash as well.
void AppendWineEscaped(std::string& out, std::u16string_view text, std::string_view delimiters);

} // namespace win
