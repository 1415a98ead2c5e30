/*
 * Stores the items of a group in slots, of which the first count_ are in use and the rest are
 * spare ones marked deleted. Removing an item only flags its slot, so indexes hold until a sort
 * moves the items. Adding an item or changing its key, value name or data clears sorted_, and
 * IndexOf then sorts before it searches; an index kept across such a call may point at another
 * item. Adding also sets dirty_, which tells RemoveDuplicates that there is work to do.
 */
#include "RegCleanerDataList.h"

#include "MessagePump.h"
#include "RegDataList.h"
#include "StringList.h"

#include <algorithm>
#include <utility>

namespace {

TRegCleanerDataItem FreeSlot() {
    TRegCleanerDataItem item;
    item.Deleted = true;
    return item;
}

bool IsLive(const TRegCleanerDataItem& item) {
    return !item.Deleted;
}

// Keeps the windows alive in long loops over a group.
void PumpAtEvery50th(int index) {
    // Index 0 is left out: the first pump comes at 50, the next at 100.
    if (index >= 50 && index % 50 == 0) win::ProcessMessages();
}

} // namespace

// A capacity of zero or less becomes one slot.
TRegCleanerDataList::TRegCleanerDataList(int capacity)
    : items_(static_cast<std::size_t>(std::max(capacity, 1)), FreeSlot()) {}

// Deleted slots within the count are returned too. The pointer is good only until the next Add,
// which may move the slots.
TRegCleanerDataItem* TRegCleanerDataList::Slot(int index) {
    if (index < 0 || index >= count_) return nullptr;
    return &items_[static_cast<std::size_t>(index)];
}

void TRegCleanerDataList::Add(const TRegCleanerDataItem& item) {
    // Items without a key and deleted ones are dropped silently, so the count may stay the same
    // after a call.
    if (item.DisplayKey.empty() || item.Key.empty() || item.Deleted) return;
    // Grows by half but at least by one: 10, 15, 22, or from 1 to 2 to 3. The resize can move the
    // slots, so the argument must not refer to an item of this very list.
    if (count_ == Capacity())
        items_.resize(items_.size() + std::max<std::size_t>(items_.size() / 2, 1), FreeSlot());
    items_[static_cast<std::size_t>(count_++)] = item;
    sorted_ = false;
    dirty_ = true;
}

void TRegCleanerDataList::Get(int index, TRegCleanerDataItem& item) const {
    // On failure only the flag is set; the caller's other fields keep their old contents.
    if (index < 0 || index >= count_ || items_[static_cast<std::size_t>(index)].Deleted) {
        item.Deleted = true;
        return;
    }
    item = items_[static_cast<std::size_t>(index)];
}

void TRegCleanerDataList::MarkDeleted(int index) {
    // The slot keeps its place and sorted_ stays as it is; IndexOf steps over such gaps.
    if (TRegCleanerDataItem* slot = Slot(index)) {
        slot->Deleted = true;
    }
}

void TRegCleanerDataList::Clear() {
    std::fill(items_.begin(), items_.end(), FreeSlot());
    count_ = 0;
}

// The key test matters because SetKey can empty a key, although Add refuses items without one.
int TRegCleanerDataList::CountLiveWithKey() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.begin() + count_,
                      [](const TRegCleanerDataItem& i) { return IsLive(i) && !i.Key.empty(); }));
}

int TRegCleanerDataList::CountKeyOnly() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.begin() + count_,
                      [](const TRegCleanerDataItem& i) { return IsLive(i) && i.KeyOnly; }));
}

int TRegCleanerDataList::CountValues() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.begin() + count_,
                      [](const TRegCleanerDataItem& i) { return IsLive(i) && !i.KeyOnly; }));
}

// First means lowest index, so a sort can change the answer.
std::string TRegCleanerDataList::FirstKey() const {
    for (int i = 0; i < count_; ++i) {
        const TRegCleanerDataItem& item = items_[static_cast<std::size_t>(i)];
        if (IsLive(item) && !item.Key.empty()) return item.Key;
    }
    return {};
}

std::int32_t TRegCleanerDataList::FirstKind() const {
    for (int i = 0; i < count_; ++i)
        if (IsLive(items_[static_cast<std::size_t>(i)]))
            return items_[static_cast<std::size_t>(i)].Kind;
    return -1;
}

int TRegCleanerDataList::CompareItems(const TRegCleanerDataItem& a, const TRegCleanerDataItem& b) {
    // Deleted items sort before live ones. Kind, reference and description take no part, so items
    // that differ only there count as duplicates.
    if (a.Deleted != b.Deleted) return a.Deleted ? -1 : 1;
    if (const int c = CompareKeyPaths(a.Key, b.Key)) return c;
    return CompareValueEntries(a.ValueName, b.ValueName, a.Data, b.Data);
}

// Quick sort with the middle element as pivot. Recurses into the smaller
// part only, so the stack stays shallow on any input.
void TRegCleanerDataList::QuickSort(int low, int high, int& steps) {
    const auto compare = [this, &steps](int a, int b) {
        // The counter is shared by all levels of the recursion, so messages are pumped at every
        // 101st comparison of the whole sort.
        if (++steps > 100) {
            win::ProcessMessages();
            steps = 0;
        }
        return CompareItems(items_[static_cast<std::size_t>(a)],
                            items_[static_cast<std::size_t>(b)]);
    };
    while (low < high) {
        int i = low, j = high, pivot = low + (high - low) / 2;
        do {
            // The pivot equals itself, so on the first pass neither scan can run past it.
            while (compare(i, pivot) < 0)
                ++i;
            while (compare(j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(items_[static_cast<std::size_t>(i)],
                              items_[static_cast<std::size_t>(j)]);
                // The pivot item moved with the swap.
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                // Both indexes move on even when the items are equal, so a run of equal items
                // cannot stall the loop.
                ++i;
                --j;
            }
        } while (i <= j);
        // The recursive call gets at most half of the range: for 1000 items the calls nest about
        // ten deep at most.
        if (j - low < high - i) {
            QuickSort(low, j, steps);
            low = i;
        } else {
            QuickSort(i, high, steps);
            high = j;
        }
    }
}

void TRegCleanerDataList::Sort() {
    int steps = 0;
    if (count_ > 1) QuickSort(0, count_ - 1, steps);
    sorted_ = true;
}

// May sort first, which moves items. Among equal items it returns whichever the search meets, not
// necessarily the first.
int TRegCleanerDataList::IndexOf(const TRegCleanerDataItem& item) {
    if (!sorted_) Sort();
    const auto deleted = [this](int i) { return items_[static_cast<std::size_t>(i)].Deleted; };
    int low = 0, high = count_ - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        // Items deleted after the sort keep their slots among the live ones,
        // out of order: a live item is compared with live slots only.
        int probe = middle;
        // With sorted slots A, B, C, D and B deleted later, a search for D starts at slot 1, steps
        // to C in slot 2, goes on from slot 3 and finds D.
        if (!item.Deleted)
            while (probe <= high && deleted(probe))
                ++probe;
        // Everything from the middle to the upper end is deleted, so only the lower part can hold
        // the item.
        if (probe > high) {
            high = middle - 1;
            continue;
        }
        const int c = CompareItems(item, items_[static_cast<std::size_t>(probe)]);
        if (c == 0) return probe;
        if (c < 0)
            high = middle - 1;
        else
            low = probe + 1;
    }
    return -1;
}

void TRegCleanerDataList::RemoveDuplicates() {
    if (!dirty_ || count_ < 2) return;
    Sort();
    std::size_t kept = 0;
    for (std::size_t i = 1; i < static_cast<std::size_t>(count_); ++i) {
        // Compares each slot with the last distinct one: A, A, B flags slot 1 and moves kept from
        // 0 to 2. The sort does not preserve the order of equal items, so which one survives is
        // not fixed.
        if (CompareItems(items_[kept], items_[i]) == 0)
            items_[i].Deleted = true;
        else
            kept = i;
    }
    dirty_ = false;
}

void TRegCleanerDataList::Merge(const TRegCleanerDataList& other, bool all) {
    if (&other == this) {
        // Adding may move the slots being read, and would chase its own appends.
        const TRegCleanerDataList copy = other;
        Merge(copy, all);
        return;
    }
    const int count = other.count_;
    // In this mode each live item is appended without a look at duplicates.
    if (all) {
        for (int i = 0; i < count; ++i) {
            const TRegCleanerDataItem& item = other.items_[static_cast<std::size_t>(i)];
            if (IsLive(item)) Add(item);
            PumpAtEvery50th(i);
        }
        return;
    }
    // New items are gathered apart because adding them here would clear sorted_ each time and cost
    // a new sort at the next search. Merging B, C, C into A, B gathers C, C, reduces it to one C
    // and ends with A, B, C.
    TRegCleanerDataList fresh(count);
    for (int i = 0; i < count; ++i) {
        const TRegCleanerDataItem& item = other.items_[static_cast<std::size_t>(i)];
        if (IsLive(item) && !Contains(item)) fresh.Add(item);
        PumpAtEvery50th(i);
    }
    fresh.RemoveDuplicates();
    Merge(fresh, true);
    RemoveDuplicates();
}

std::unique_ptr<TRegCleanerDataList>
TRegCleanerDataList::DistinctKeysExcept(std::int32_t kind) const {
    // Sorted, case-insensitive, duplicates ignored: the first item of each
    // key in index order is the one whose key the list keeps, and its index
    // rides along as the line's object.
    TStringList keys;
    keys.SetSorted(true);
    keys.SetDuplicates(TDuplicates::dupIgnore);
    for (int i = 0; i < count_; ++i) {
        const TRegCleanerDataItem& item = items_[static_cast<std::size_t>(i)];
        // Items of the excluded kind are skipped before their key is recorded, so an item of
        // another kind can still stand for that key.
        if (!IsLive(item) || item.Key.empty() || item.Kind == kind) continue;
        const int before = keys.Count();
        const int at = keys.Add(item.Key);
        // The count grows only for a new key. Without this test a later duplicate would replace
        // the index of the first item.
        if (keys.Count() > before) keys.SetIntObject(at, i);
    }
    auto distinct = std::make_unique<TRegCleanerDataList>(10);
    for (int k = 0; k < keys.Count(); ++k)
        distinct->Add(items_[static_cast<std::size_t>(keys.IntObject(k))]);
    return distinct;
}

std::string TRegCleanerDataList::AsText() const {
    std::string text;
    for (int i = 0; i < count_; ++i) {
        const TRegCleanerDataItem& item = items_[static_cast<std::size_t>(i)];
        if (!IsLive(item) || item.Key.empty()) continue;
        text += item.Key;
        // A value gives key|name : data - description, a key-only item just key - description.
        if (!item.KeyOnly) {
            text += '|';
            text += item.ValueName;
            text += " : ";
            text += item.Data;
        }
        text += " - ";
        text += item.Description;
        text += "\r\n";
    }
    return text;
}

void TRegCleanerDataList::SetDisplayKey(int index, const std::string& text) {
    if (TRegCleanerDataItem* slot = Slot(index)) slot->DisplayKey = text;
}

// The key takes part in CompareItems, as value name and data do, so changing any of these makes
// the list unsorted.
void TRegCleanerDataList::SetKey(int index, const std::string& text) {
    if (TRegCleanerDataItem* slot = Slot(index)) {
        slot->Key = text;
        sorted_ = false;
    }
}

void TRegCleanerDataList::SetValueName(int index, const std::string& text) {
    if (TRegCleanerDataItem* slot = Slot(index)) {
        slot->ValueName = text;
        sorted_ = false;
    }
}

void TRegCleanerDataList::SetData(int index, const std::string& text) {
    if (TRegCleanerDataItem* slot = Slot(index)) {
        slot->Data = text;
        sorted_ = false;
    }
}

// Date, description and severity, like the display key, are not compared, so setting them leaves
// the sort order valid.
void TRegCleanerDataList::SetDateText(int index, const std::string& text) {
    if (TRegCleanerDataItem* slot = Slot(index)) slot->DateText = text;
}

void TRegCleanerDataList::SetDescription(int index, const std::string& text) {
    if (TRegCleanerDataItem* slot = Slot(index)) slot->Description = text;
}

void TRegCleanerDataList::SetSeverity(int index, const std::string& text) {
    if (TRegCleanerDataItem* slot = Slot(index)) slot->Severity = text;
}
