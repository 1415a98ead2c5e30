#pragma once
// Several observers of one results tree: the window's model and the custom
// fix window both follow it. Set as the results' observer; forwards every
// call to each observer in the order they were added. GUI thread only.
#include "CleanerResults.h"

#include <vector>

class TResultsObserverList : public TResultsObserver {
  public:
    void Add(TResultsObserver* observer);
    void Remove(TResultsObserver* observer);

    void BeginReset() override;
    void EndReset() override;
    void BeginInsert(const TResultNode* parent, int first, int last) override;
    void EndInsert() override;
    void BeginRemove(const TResultNode* parent, int first, int last) override;
    void EndRemove() override;
    void BeginSort() override;
    void EndSort() override;
    void TextChanged(const TResultNode& node) override;

  private:
    template <typename Call> void Each(Call call);
    std::vector<TResultsObserver*> observers_;
};
