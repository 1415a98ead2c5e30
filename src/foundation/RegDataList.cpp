/*
 * Holds registry entries (key path, value name, data) and sorts, searches and deduplicates them by
 * one shared order. Deleting only marks and empties a slot, so indexes stay put until a sort moves
 * the items. Appending and deleting clear sorted_, and IndexOf sorts again when it finds it
 * cleared. Long operations handle window messages as they go.
 */
#include "RegDataList.h"

#include "AnsiText.h"
#include "MessagePump.h"

#include <algorithm>

namespace {

// Unsigned, so that bytes from 0x80 up sort after ASCII instead of turning negative and sorting
// before it.
unsigned char AsciiUpper(char c) {
    return static_cast<unsigned char>(AsciiUpperChar(c));
}

// Ordinal comparison with ASCII letters folded to upper case, each side
// optionally followed by one "\" that is not in the text itself. Avoids
// building the completed paths on every comparison of a sort.
int CompareFolded(std::string_view a, bool slashA, std::string_view b, bool slashB) {
    const size_t lenA = a.size() + (slashA ? 1 : 0);
    const size_t lenB = b.size() + (slashB ? 1 : 0);
    const size_t n = std::min(lenA, lenB);
    for (size_t i = 0; i < n; ++i) {
        // Past the end of the text the only position left is the supplied "\". "HKLM\Soft" with it
        // and "HKLM\Soft\" without it both have length 10 and compare equal.
        const unsigned char ca = i < a.size() ? AsciiUpper(a[i]) : '\\';
        const unsigned char cb = i < b.size() ? AsciiUpper(b[i]) : '\\';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

// An empty path gets no backslash and so sorts before every other path.
bool NeedsSlash(std::string_view path) {
    return !path.empty() && path.back() != '\\';
}

} // namespace

// Paths are compared as if they ended in "\", so the separator takes part in the order: "Soft
// Ware" comes before "Soft", because a space is lower than "\".
int CompareKeyPaths(std::string_view a, std::string_view b) {
    a = TrimView(a);
    b = TrimView(b);
    return CompareFolded(a, NeedsSlash(a), b, NeedsSlash(b));
}

bool SameKeyPath(std::string_view a, std::string_view b) {
    return CompareKeyPaths(a, b) == 0;
}

int CompareValueEntries(std::string_view nameA, std::string_view nameB, std::string_view dataA,
                        std::string_view dataB) {
    nameA = TrimView(nameA);
    nameB = TrimView(nameB);
    // A key's default value may be written as an empty name or as "@"; both count as the same
    // name.
    if (nameA.empty()) nameA = "@";
    if (nameB.empty()) nameB = "@";
    if (int c = CompareFolded(nameA, false, nameB, false)) return c;
    return CompareFolded(TrimView(dataA), false, TrimView(dataB), false);
}

TRegDataList::TRegDataList(int capacity) : capacity_(std::max(capacity, 1)) {
    items_.reserve(static_cast<size_t>(capacity_));
}

void TRegDataList::Append(std::string_view keyPath, std::string_view valueName,
                          std::string_view data, bool keyOnly) {
    if (keyPath.empty()) return;
    // Grows by half and by at least one: 10, 15, 22. Without the minimum, a capacity of 1 would
    // stay at 1.
    if (count_ == capacity_) capacity_ += std::max(capacity_ / 2, 1);
    // The vector keeps its own, steeper growth: fewer moves of the items on
    // lists of whole hives. Slots beyond Count read as deleted all the same.
    items_.push_back(TRegDataItem{std::string(keyPath), std::string(valueName), std::string(data),
                                  false, keyOnly});
    ++count_;
    sorted_ = false;
}

void TRegDataList::Add(std::string_view keyPath, std::string_view valueName,
                       std::string_view data) {
    Append(keyPath, valueName, data, false);
}

void TRegDataList::AddKey(std::string_view keyPath) {
    Append(keyPath, {}, {}, true);
}

void TRegDataList::Assign(const TRegDataList& other) {
    // The count as it was: a list given itself would otherwise chase its
    // own appends.
    const int count = other.count_;
    for (int i = 0; i < count; ++i) {
        // Fetched anew in each round: when the list is given itself, an append can move the items
        // and leave an older reference dangling.
        const TRegDataItem& item = other.items_[static_cast<size_t>(i)];
        if (!item.Deleted) {
            if (item.KeyOnly)
                AddKey(item.KeyPath);
            else
                Add(item.KeyPath, item.ValueName, item.Data);
        }
        if (i > 1 && i % 100 == 0) win::ProcessMessages();
    }
}

// Returns a copy. An index out of range and a deleted entry give the same answer, an empty item
// marked Deleted, so callers can loop over all indexes and test that flag.
TRegDataItem TRegDataList::GetItem(int index) const {
    if (index < 0 || index >= count_) return TRegDataItem{{}, {}, {}, true, false};
    const TRegDataItem& item = items_[static_cast<size_t>(index)];
    if (item.Deleted) return TRegDataItem{{}, {}, {}, true, false};
    return item;
}

// The slot remains and count_ does not change, so the indexes of other entries stay valid. The
// emptied path would sort first, hence the cleared sorted_.
void TRegDataList::Delete(int index) {
    if (index >= 0 && index < count_) {
        TRegDataItem& item = items_[static_cast<size_t>(index)];
        item.Deleted = true;
        item.KeyPath.clear();
        item.ValueName.clear();
        item.Data.clear();
    }
    sorted_ = false;
}

// Starts over with capacity 10, whatever capacity the list was constructed with.
void TRegDataList::Clear() {
    *this = TRegDataList(10);
}

int TRegDataList::UsedCount() const {
    int used = 0;
    for (int i = 0; i < count_; ++i) {
        const TRegDataItem& item = items_[static_cast<size_t>(i)];
        if (!item.Deleted && !item.KeyPath.empty()) ++used;
    }
    return used;
}

// Key path first, then value name, then data. Deleted and KeyOnly take no part. Sort and IndexOf
// must both use this order, or the binary search would miss entries.
int TRegDataList::CompareItems(const TRegDataItem& a, const TRegDataItem& b) {
    if (int c = CompareKeyPaths(a.KeyPath, b.KeyPath)) return c;
    return CompareValueEntries(a.ValueName, b.ValueName, a.Data, b.Data);
}

void TRegDataList::Sort() {
    if (count_ > 1) {
        // Stable, so that of equal entries the one added first stays first
        // and is the one RemoveDuplicates keeps.
        unsigned steps = 0;
        std::stable_sort(items_.begin(), items_.begin() + count_,
                         [&steps](const TRegDataItem& a, const TRegDataItem& b) {
                             if (++steps % 100 == 0) win::ProcessMessages();
                             return CompareItems(a, b) < 0;
                         });
    }
    sorted_ = true;
}

int TRegDataList::IndexOf(const TRegDataItem& item) {
    // May reorder the list, so indexes obtained earlier can point to other entries afterwards.
    if (!sorted_) Sort();
    int low = 0, high = count_ - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int c = CompareItems(item, items_[static_cast<size_t>(middle)]);
        // Of several equal entries any one may be returned, not necessarily the first. On an empty
        // list high starts at -1 and the loop is skipped.
        if (c == 0) return middle;
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

void TRegDataList::RemoveDuplicates() {
    if (count_ < 2) return;
    // Brings equal entries next to each other, so comparing neighbours is enough.
    Sort();
    // The first entry of the current run of equals. It stays while its duplicates are deleted and
    // moves on at the first different entry: for A, A, B it is 0, 0, then 2.
    int reference = 0;
    int steps = 0;
    for (int i = 1; i < count_; ++i) {
        if (CompareItems(items_[static_cast<size_t>(reference)], items_[static_cast<size_t>(i)]) ==
            0) {
            Delete(i);
            if (++steps % 10 == 0) win::ProcessMessages();
        } else {
            reference = i;
            if (++steps > 10) {
                win::ProcessMessages();
                steps = 0;
            }
        }
    }
    // The emptied slots now stand between the kept entries, so the order no longer holds and the
    // next IndexOf has to sort again.
    sorted_ = false;
}
