/*
 * A stack kept in a vector that only grows: count_ marks the top, and slots above it stay
 * allocated for later pushes.
 */
#include "StringStack.h"

TStringStack::TStringStack(int capacity)
    : items_(static_cast<std::size_t>(capacity < 0 ? kGrowth : capacity)) {}

void TStringStack::Push(std::string text) {
    if (count_ >= static_cast<int>(items_.size())) items_.resize(items_.size() + kGrowth);
    items_[static_cast<std::size_t>(count_++)] = std::move(text);
}

std::string TStringStack::Pop() {
    if (count_ == 0) return {};
    return std::move(items_[static_cast<std::size_t>(--count_)]);
}
