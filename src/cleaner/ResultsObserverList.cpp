/*
 * Passes every change of a results tree on to the registered observers through one helper, Each,
 * which walks a copy of the list. The list holds plain pointers and owns none of them, so an
 * observer has to be removed before it is destroyed.
 */
#include "ResultsObserverList.h"

#include <algorithm>

// Null and already listed observers are ignored, so an observer gets one call per event and a
// single Remove takes it out.
void TResultsObserverList::Add(TResultsObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TResultsObserverList::Remove(TResultsObserver* observer) {
    std::erase(observers_, observer);
}

template <typename Call> void TResultsObserverList::Each(Call call) {
    // An observer may leave (a window closing) while it is told.
    const std::vector<TResultsObserver*> now = observers_;
    // The copy keeps the loop valid when the list changes, and the lookup skips whoever has left.
    // If A removes B during its own call, B is not called; an observer added meanwhile waits for
    // the next event.
    for (TResultsObserver* observer : now)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            call(*observer);
}

void TResultsObserverList::BeginReset() {
    Each([](TResultsObserver& o) { o.BeginReset(); });
}
void TResultsObserverList::EndReset() {
    Each([](TResultsObserver& o) { o.EndReset(); });
}
void TResultsObserverList::BeginInsert(const TResultNode* parent, int first, int last) {
    Each([&](TResultsObserver& o) { o.BeginInsert(parent, first, last); });
}
void TResultsObserverList::EndInsert() {
    Each([](TResultsObserver& o) { o.EndInsert(); });
}
void TResultsObserverList::BeginRemove(const TResultNode* parent, int first, int last) {
    Each([&](TResultsObserver& o) { o.BeginRemove(parent, first, last); });
}
void TResultsObserverList::EndRemove() {
    Each([](TResultsObserver& o) { o.EndRemove(); });
}
void TResultsObserverList::BeginSort() {
    Each([](TResultsObserver& o) { o.BeginSort(); });
}
void TResultsObserverList::EndSort() {
    Each([](TResultsObserver& o) { o.EndSort(); });
}
void TResultsObserverList::TextChanged(const TResultNode& node) {
    Each([&](TResultsObserver& o) { o.TextChanged(node); });
}
