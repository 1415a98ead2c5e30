#pragma once
// A growable list of registry entries (key path, value name, data as text, or
// a whole key), sortable and searchable in registry order: key paths compare
// without regard to a trailing "\" and to ASCII case, and an empty value name
// is the default value "@".
#include <string>
#include <string_view>
#include <vector>

struct TRegDataItem {
    std::string KeyPath;   // full path, "HKEY_LOCAL_MACHINE\Software\..."
    std::string ValueName; // empty for the default value and for keys
    std::string Data;      // the value's data in its text form
    bool Deleted = false;  // a free or deleted slot
    bool KeyOnly = false;  // stands for the whole key
};

// Both trimmed, each given a trailing "\" unless empty; ASCII case folded.
int CompareKeyPaths(std::string_view a, std::string_view b);
bool SameKeyPath(std::string_view a, std::string_view b);
// All four trimmed; an empty name is "@"; names first, then data.
int CompareValueEntries(std::string_view nameA, std::string_view nameB, std::string_view dataA,
                        std::string_view dataB);

// Not synchronized: one thread at a time per object.
class TRegDataList {
  public:
    explicit TRegDataList(int capacity = 10);

    // Entries with an empty key path are not added.
    void Add(std::string_view keyPath, std::string_view valueName, std::string_view data);
    void AddKey(std::string_view keyPath);
    // Appends the live items of another list.
    void Assign(const TRegDataList& other);

    // A copy of the slot; out of range or deleted gives an empty deleted item.
    TRegDataItem GetItem(int index) const;
    // Marks the slot deleted and empties it; the slot stays counted.
    void Delete(int index);
    void Clear();

    int Count() const { return count_; } // deleted slots included
    int UsedCount() const;
    // Grows by half when full; the storage behind it may be larger.
    int Capacity() const { return capacity_; }
    bool Sorted() const { return sorted_; }

    static int CompareItems(const TRegDataItem& a, const TRegDataItem& b);
    void Sort();
    // Sorts first when needed; -1 when no slot compares equal.
    int IndexOf(const TRegDataItem& item);
    bool Contains(const TRegDataItem& item) { return IndexOf(item) != -1; }
    // Keeps the first of every run of equal entries and deletes the rest.
    void RemoveDuplicates();

  private:
    void Append(std::string_view keyPath, std::string_view valueName, std::string_view data,
                bool keyOnly);

    std::vector<TRegDataItem> items_; // the slots in use
    int count_ = 0;
    int capacity_ = 1;
    bool sorted_ = false;
};
