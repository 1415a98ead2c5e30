/*
 * Keeps each pair at one index of two parallel vectors, with AddText's string copies in a third.
 */
#include "DualPointerList.h"

void TDualPointerList::AddText(std::string_view text, void* companion) {
    // The separate heap copy keeps its address when texts_ grows, so the stored pointer stays
    // valid.
    texts_.push_back(std::make_unique<std::string>(text));
    Add(texts_.back().get(), companion);
}

void TDualPointerList::Add(void* pointer, void* companion) {
    firsts_.push_back(pointer);
    seconds_.push_back(companion);
}

TDualPointerPair TDualPointerList::GetPair(int index) const {
    if (index < 0 || index >= Count()) return {};
    return {firsts_[index], seconds_[index]};
}

void TDualPointerList::Clear() {
    firsts_.clear();
    seconds_.clear();
    texts_.clear();
}
