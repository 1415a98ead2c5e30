#pragma once
// A bounded cache from texts to analysis results. Until it is full every
// new item is kept; from then on a lookup that has found an item more often
// than the weakest kept one swaps them. A full cache is rebuilt in one step
// from the kept items alone, as a balanced tree. Keys compare with
// CompareText (ASCII letters folded). One thread at a time.
#include "AnalyzerResult.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TDataItem {
    std::string Key;
    TAnalyzerResult Data;
    std::int32_t Hits = 0;     // successful lookups
    std::uint8_t NotFound = 0; // 1 in the item of a lookup that found nothing
};

class TFastCache2 {
  public:
    // The absolute value of maximum; Floor(maximum x keepRatio) nodes are
    // kept, always fewer than the maximum.
    TFastCache2(int maximum, double keepRatio);
    ~TFastCache2();
    TFastCache2(const TFastCache2&) = delete;
    TFastCache2& operator=(const TFastCache2&) = delete;

    // Stores a copy (hits 0); a key that is there already changes nothing.
    void Add(const TDataItem& item);
    // True and a copy of the stored item (its hits counted) when found;
    // otherwise item.NotFound is set to 1 and the rest left as it was.
    bool Find(std::string_view key, TDataItem& item);
    void Rebuild();

    int NodeCount() const { return nodeCount_; }
    int MaxCount() const { return maxCount_; }
    int KeepCount() const { return keepCount_; }
    // 1-based positions of the sorted kept nodes in the order they are
    // re-inserted, which makes the rebuilt tree balanced.
    const std::vector<std::int32_t>& RebuildOrder() const { return rebuildOrder_; }
    int Depth() const; // levels of the tree; 0 when empty

  private:
    struct TTreeNode {
        TTreeNode* Left = nullptr;
        TTreeNode* Right = nullptr;
        TDataItem Item;
        std::uint8_t Kept = 0;
    };
    void ComputeRebuildOrder();
    void FreeTree(TTreeNode* root, bool spareKept);
    void Insert(TTreeNode* node);

    TTreeNode* root_ = nullptr;
    int nodeCount_ = 0;
    int maxCount_ = 0;
    int keepCount_ = 0;
    std::vector<std::int32_t> rebuildOrder_;
    std::vector<TTreeNode*> keptNodes_;
    int weakestIndex_ = -1;
};
