/*
 * Stores items in a binary search tree that grows unbalanced until it is full, then shrinks it to
 * a balanced tree of the kept nodes. The tree owns the nodes; keptNodes_ points at those that will
 * survive the next Rebuild, and weakestIndex_ marks the one a busier node may replace. Add fills
 * the kept set first, Find counts hits and swaps nodes in and out of it, and Add calls Rebuild
 * when the limit is reached.
 */
#include "FastCache2.h"

#include "AnsiText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

TFastCache2::TFastCache2(int maximum, double keepRatio)
    : maxCount_(std::max(1, std::abs(maximum))) {
    // At least one place stays free after a rebuild, which Add needs: 10 x 0.5 keeps 5, but 10 x
    // 1.0 keeps 9 instead of 10.
    const double keep = std::floor(maxCount_ * keepRatio);
    keepCount_ = static_cast<int>(std::clamp(keep, 0.0, static_cast<double>(maxCount_ - 1)));
    keptNodes_.reserve(static_cast<std::size_t>(keepCount_));
    ComputeRebuildOrder();
}

TFastCache2::~TFastCache2() {
    FreeTree(root_, false);
}

// Takes the middle of a range, then splits the rest, so a parent comes before its children. For 7
// kept nodes the order is 4, 6, 5, 7, 2, 3, 1, which gives a tree of 3 levels.
void TFastCache2::ComputeRebuildOrder() {
    rebuildOrder_.clear();
    std::vector<std::pair<int, int>> ranges{{1, keepCount_}};
    if (keepCount_ < 1) ranges.clear();
    while (static_cast<int>(rebuildOrder_.size()) < keepCount_ && !ranges.empty()) {
        const int count = static_cast<int>(ranges.size());
        const int index = (count + 2) / 2 - 1; // Ceil((count + 1) / 2) - 1
        // Copies, as the inserts below may move the vector's elements.
        const auto [low, high] = ranges[static_cast<std::size_t>(index)];
        int value = low;
        auto after = ranges.begin() + index + 1;
        if (low != high) {
            value = (low + high + 1) / 2;
            after = ranges.insert(after, {low, value - 1}) + 1;
            // Two positions have nothing right of the middle: 1 to 2 gives 2 and leaves only 1.
            if (high >= value + 1) ranges.insert(after, {value + 1, high});
        }
        ranges.erase(ranges.begin() + index);
        rebuildOrder_.push_back(value);
    }
}

// Post-order without recursion. With spareKept the kept nodes lose their
// children and stay alive (keptNodes_ holds them).
void TFastCache2::FreeTree(TTreeNode* root, bool spareKept) {
    std::vector<TTreeNode*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        TTreeNode* node = pending.back();
        pending.pop_back();
        if (node->Left) pending.push_back(node->Left);
        if (node->Right) pending.push_back(node->Right);
        node->Left = node->Right = nullptr;
        if (!(spareKept && node->Kept)) delete node;
    }
}

void TFastCache2::Insert(TTreeNode* node) {
    TTreeNode** place = &root_;
    while (*place)
        place = CompareText(node->Item.Key, (*place)->Item.Key) > 0 ? &(*place)->Right
                                                                    : &(*place)->Left;
    *place = node;
}

void TFastCache2::Add(const TDataItem& item) {
    // Done before the search, since a rebuild deletes nodes and would leave place dangling. A full
    // cache is therefore rebuilt even if the key turns out to be present.
    if (nodeCount_ >= maxCount_) Rebuild();

    TTreeNode** place = &root_;
    while (*place) {
        const int order = CompareText(item.Key, (*place)->Item.Key);
        if (order == 0) return; // the first item stored for a key stays
        place = order < 0 ? &(*place)->Left : &(*place)->Right;
    }
    auto* node = new TTreeNode;
    node->Item = item;
    node->Item.Hits = 0;
    node->Item.NotFound = 0;
    const bool wasEmpty = root_ == nullptr;
    *place = node;
    if (nodeCount_ < keepCount_) {
        node->Kept = 1;
        keptNodes_.push_back(node);
        if (wasEmpty) weakestIndex_ = 0;
    }
    ++nodeCount_;
}

bool TFastCache2::Find(std::string_view key, TDataItem& item) {
    // Holds for a miss; a hit overwrites it with the stored item, whose NotFound is 0.
    item.NotFound = 1;
    TTreeNode* node = root_;
    while (node) {
        const int order = CompareText(key, node->Item.Key);
        if (order == 0) break;
        node = order < 0 ? node->Left : node->Right;
    }
    if (!node) return false;

    ++node->Item.Hits;
    if (weakestIndex_ >= 0) {
        // A reference to the slot, so the assignment below puts the new node into keptNodes_
        // itself. Equal hits do not swap.
        TTreeNode*& weakest = keptNodes_[static_cast<std::size_t>(weakestIndex_)];
        if (!node->Kept) {
            if (weakest->Item.Hits < node->Item.Hits) {
                weakest->Kept = 0;
                node->Kept = 1;
                weakest = node;
            }
        } else if (weakest == node) {
            // The marked node has just gained a hit: the mark moves to the first kept node with
            // fewer hits, or stays if there is none.
            for (std::size_t i = 0; i < keptNodes_.size(); ++i) {
                if (keptNodes_[i]->Item.Hits < node->Item.Hits) {
                    weakestIndex_ = static_cast<int>(i);
                    break;
                }
            }
        }
    }
    item = node->Item;
    return true;
}

void TFastCache2::Rebuild() {
    std::stable_sort(keptNodes_.begin(), keptNodes_.end(),
                     [](const TTreeNode* a, const TTreeNode* b) {
                         return CompareText(a->Item.Key, b->Item.Key) < 0;
                     });
    // Sorting has moved the nodes, so the old index means nothing. The last node with fewer hits
    // than the first one is marked, otherwise the first.
    weakestIndex_ = keptNodes_.empty() ? -1 : 0;
    for (std::size_t i = keptNodes_.size(); i-- > 1;) {
        if (keptNodes_[i]->Item.Hits < keptNodes_[0]->Item.Hits) {
            weakestIndex_ = static_cast<int>(i);
            break;
        }
    }
    FreeTree(root_, true);
    root_ = nullptr;
    // Positions beyond the kept nodes are skipped, as Rebuild may be called before the kept set is
    // full.
    for (const std::int32_t position : rebuildOrder_)
        if (position >= 1 && position <= static_cast<int>(keptNodes_.size()))
            Insert(keptNodes_[static_cast<std::size_t>(position - 1)]);
    nodeCount_ = static_cast<int>(keptNodes_.size());
}

int TFastCache2::Depth() const {
    int depth = 0;
    std::vector<std::pair<const TTreeNode*, int>> pending;
    if (root_) pending.emplace_back(root_, 1);
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        depth = std::max(depth, level);
        if (node->Left) pending.emplace_back(node->Left, level + 1);
        if (node->Right) pending.emplace_back(node->Right, level + 1);
    }
    return depth;
}
