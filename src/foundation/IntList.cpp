/*
 * Keeps integers in a vector sized to the capacity, of which the first count_ slots are in use.
 */
#include "IntList.h"

#include <algorithm>

TIntList::TIntList(int capacity)
    : items_(static_cast<std::size_t>(capacity < 0 ? kGrowth : capacity)),
      initialCapacity_(static_cast<int>(items_.size())), capacity_(initialCapacity_) {}

void TIntList::Clear() {
    items_.assign(static_cast<std::size_t>(initialCapacity_), 0);
    capacity_ = initialCapacity_;
    count_ = 0;
}

void TIntList::Add(std::int32_t value) {
    // Grows by a fixed step: a list of capacity 100 goes to 200 on the 101st value.
    if (count_ >= capacity_) {
        capacity_ += kGrowth;
        items_.resize(static_cast<std::size_t>(capacity_));
    }
    items_[static_cast<std::size_t>(count_++)] = value;
}

std::int32_t TIntList::Get(int index) const {
    if (index < 0 || index >= count_) return -1;
    return items_[static_cast<std::size_t>(index)];
}

bool TIntList::Contains(std::int32_t value) const {
    // Stops at count_, since the unused slots hold 0 and would make Contains(0) true.
    return std::find(items_.begin(), items_.begin() + count_, value) != items_.begin() + count_;
}
