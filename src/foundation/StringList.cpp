/*
 * Keeps a list of text lines, each with an attached pointer or integer, optionally in sorted
 * order. Additions go through AddObject, which appends or, in a sorted list, passes to
 * InsertSorted for the place and the duplicate rule. Find's binary search relies on the items
 * being ordered by CompareStrings, so calls that would place text at a chosen index are refused
 * while the list is sorted, and a change of case sensitivity sorts again.
 */
#include "StringList.h"

#include "AnsiText.h"

#include <algorithm>
#include <numeric>
#include <utility>

// The views point into the given text, which must outlive them. "a\r\n\r\nb" gives "a", "" and
// "b"; a break at the very end starts no further line, and empty text gives none.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one break, a lone CR or LF as one too.
        if (end < text.size())
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        start = end;
    }
    return lines;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[index].Text;
}

void TStringList::Put(int index, std::string text) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    items_[index].Text = std::move(text);
}

void* TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[index].Object;
}

// Allowed in a sorted list, because the order depends on the text alone.
void TStringList::SetObject(int index, void* object) {
    CheckIndex(index);
    items_[index].Object = object;
}

// The number is kept in the pointer itself, so 0 and a null object are the same thing.
std::intptr_t TStringList::IntObject(int index) const {
    return reinterpret_cast<std::intptr_t>(Objects(index));
}

void TStringList::SetIntObject(int index, std::intptr_t value) {
    SetObject(index, reinterpret_cast<void*>(value));
}

int TStringList::Add(std::string text) {
    return AddObject(std::move(text), nullptr);
}

int TStringList::AddIntObject(std::string text, std::intptr_t value) {
    return AddObject(std::move(text), reinterpret_cast<void*>(value));
}

int TStringList::AddObject(std::string text, void* object) {
    if (sorted_) return InsertSorted(std::move(text), object);
    items_.push_back({std::move(text), object});
    return Count() - 1;
}

// Find sets index even when nothing matches, to the place where the text belongs. With dupIgnore
// the existing line's index is returned and the new object is dropped.
int TStringList::InsertSorted(std::string text, void* object) {
    int index = 0;
    if (Find(text, index)) {
        if (duplicates_ == TDuplicates::dupIgnore) return index;
        if (duplicates_ == TDuplicates::dupError)
            throw EStringListError("String list does not allow duplicates");
        // Accepted duplicates go after the equal lines already there.
        while (index < Count() && CompareStrings(items_[index].Text, text) == 0)
            ++index;
    }
    // Adding "b" to "a", "b", "b", "c": Find gives 1, the loop steps to 3, and the new line lands
    // before "c".
    items_.insert(items_.begin() + index, TItem{std::move(text), object});
    return index;
}

void TStringList::AddStrings(const TStringList& other) {
    // Adding a list to itself would grow items_ while the loop walks it, so a copy is walked
    // instead.
    if (&other == this) {
        const TStringList copy = other;
        AddStrings(copy);
        return;
    }
    for (const TItem& item : other.items_)
        AddObject(item.Text, item.Object);
}

void TStringList::Insert(int index, std::string text) {
    InsertObject(index, std::move(text), nullptr);
}

void TStringList::InsertObject(int index, std::string text, void* object) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    // An index equal to Count() is accepted and appends.
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, TItem{std::move(text), object});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TStringList::Exchange(int a, int b) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(a);
    CheckIndex(b);
    std::swap(items_[a], items_[b]);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Both ways return the first equal line, by binary search when sorted and by a scan otherwise.
int TStringList::IndexOf(std::string_view text) const {
    if (sorted_) {
        int index = 0;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(items_[i].Text, text) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(const void* object) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].Object == object) return i;
    return -1;
}

// Needs items in CompareStrings order. Looking for "d" in "a", "c", "e": mid 1 is less, so low
// becomes 2; mid 2 is not, so high becomes 2; the result is false with index 2, the insertion
// place.
bool TStringList::Find(std::string_view text, int& index) const {
    // Lower bound, so that among equal lines the first is found.
    int low = 0, high = Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (CompareStrings(items_[mid].Text, text) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < Count() && CompareStrings(items_[low].Text, text) == 0;
}

void TStringList::SetSorted(bool sorted) {
    // Sorting comes before the flag is set; switching the flag off leaves the items in their
    // present order.
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_) return;
    caseSensitive_ = caseSensitive;
    // The old order may not hold under the new comparison, and Find would then miss lines.
    if (sorted_) Sort();
}

void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(), [this](const TItem& a, const TItem& b) {
        return CompareStrings(a.Text, b.Text) < 0;
    });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    // Positions are sorted instead of items, because the callback looks lines up in this list by
    // index and they must stay put until the sort ends. An order of 2, 0, 1 puts the old third
    // item first.
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<TItem> sortedItems;
    sortedItems.reserve(items_.size());
    for (int i : order)
        sortedItems.push_back(std::move(items_[i]));
    items_ = std::move(sortedItems);
}

// The last line gets its CR LF as well, which is why the size counts two extra bytes for each
// item.
std::string TStringList::Text() const {
    std::size_t size = 0;
    for (const TItem& item : items_)
        size += item.Text.size() + 2;
    std::string text;
    text.reserve(size);
    for (const TItem& item : items_) {
        text += item.Text;
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(std::string_view text) {
    items_.clear();
    // Going through AddObject keeps a sorted list sorted and applies its duplicate rule, so with
    // dupIgnore repeated lines collapse into one.
    for (std::string_view line : SplitLines(text))
        AddObject(std::string(line), nullptr);
}
