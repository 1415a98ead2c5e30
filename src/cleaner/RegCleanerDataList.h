#pragma once
// One problem the registry cleaner found, as a group of registry entries:
// the first item is the problem itself, the others the entries that belong
// to it. Items are copied in and out; a deleted item keeps its slot, so
// indexes stay valid until the list is cleared. A group belongs to one
// thread at a time; Sort and Merge keep the windows alive on the GUI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TFileReference {
    std::string Target;    // the file or folder path as found in the registry
    std::string Key;       // key of the value that holds it
    std::string ValueName; // value that holds it
    // 0 no reference; 1 the value's name; 2 the value's data; 3 the key's
    // own name. Decides what a fix rewrites.
    std::uint8_t Location = 0;
};

struct TRegCleanerDataItem {
    std::string DisplayKey;  // key path as shown; an item without it is not stored
    std::string Key;         // full key path; an item without it is not stored
    std::string ValueName;   // "@" for the default value; the key marker for a key
    std::string Data;        // the data as text; the not-available text when empty
    std::string DateText;    // last write of the key, or the not-available text
    std::string Description; // by problem kind
    std::string Severity;    // one of the four severity texts
    TFileReference Reference;
    std::int32_t Kind = 0; // problem kind 101 to 112
    bool Deleted = false;  // the slot holds no item
    bool KeyOnly = false;  // stands for the whole key
};

class TRegCleanerDataList {
  public:
    // A capacity below 1 is 1.
    explicit TRegCleanerDataList(int capacity = 10);

    // Appends a copy unless DisplayKey or Key is empty or Deleted is set.
    void Add(const TRegCleanerDataItem& item);
    // Copies the item out; outside the list or on a deleted slot only
    // item.Deleted is set and the rest of item is left as it was.
    void Get(int index, TRegCleanerDataItem& item) const;
    void MarkDeleted(int index);
    // Count 0, every slot free; the capacity stays.
    void Clear();

    int Count() const { return count_; } // deleted slots included
    int Capacity() const { return static_cast<int>(items_.size()); }
    bool Sorted() const { return sorted_; }
    bool Dirty() const { return dirty_; } // added to since RemoveDuplicates

    int CountLiveWithKey() const;
    int CountKeyOnly() const;
    int CountValues() const;
    std::string FirstKey() const;   // of the first live item with a key
    std::int32_t FirstKind() const; // of the first live item; -1 when none

    // Deleted before live; then key paths (trimmed, a trailing "\" implied,
    // ASCII case folded); then value name ("@" when empty) and data, both
    // trimmed and folded. The other fields play no part.
    static int CompareItems(const TRegCleanerDataItem& a, const TRegCleanerDataItem& b);
    void Sort();
    // Binary search, sorting first when needed; -1 when absent.
    int IndexOf(const TRegCleanerDataItem& item);
    bool Contains(const TRegCleanerDataItem& item) { return IndexOf(item) >= 0; }
    // Keeps one of every run of equal items; only when added to since the
    // last call.
    void RemoveDuplicates();
    // With all, appends every live item of other; without, only those not
    // here yet, and removes duplicates afterwards.
    void Merge(const TRegCleanerDataList& other, bool all);
    // One item per distinct key (case-insensitive) of the items whose kind
    // differs from the given one: the first item that has that key.
    std::unique_ptr<TRegCleanerDataList> DistinctKeysExcept(std::int32_t kind) const;
    // One line per live item with a key: "Key|ValueName : Data - Description",
    // or "Key - Description" for a key, each ended by CR LF.
    std::string AsText() const;

    // Outside the list nothing happens; deleted slots are changed too. Key,
    // value name and data are sort keys: changing them clears Sorted.
    void SetDisplayKey(int index, const std::string& text);
    void SetKey(int index, const std::string& text);
    void SetValueName(int index, const std::string& text);
    void SetData(int index, const std::string& text);
    void SetDateText(int index, const std::string& text);
    void SetDescription(int index, const std::string& text);
    void SetSeverity(int index, const std::string& text);

  private:
    TRegCleanerDataItem* Slot(int index);
    void QuickSort(int low, int high, int& steps);

    std::vector<TRegCleanerDataItem> items_; // Capacity slots, free ones marked deleted
    int count_ = 0;
    bool sorted_ = false;
    bool dirty_ = false;
};
