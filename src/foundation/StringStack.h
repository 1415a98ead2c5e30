#pragma once
// A growable stack of texts (the registry crawler's keys still to visit).
#include <string>
#include <vector>

// Not synchronized: one thread at a time per object.
class TStringStack {
  public:
    static constexpr int kGrowth = 100;

    // A negative capacity is taken as 100.
    explicit TStringStack(int capacity = kGrowth);

    void Push(std::string text);
    // The latest text pushed; an empty text when the stack is empty.
    std::string Pop();
    int Count() const { return count_; }

  private:
    std::vector<std::string> items_;
    int count_ = 0;
};
