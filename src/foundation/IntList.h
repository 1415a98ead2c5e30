#pragma once
// A growable list of 32-bit integers with a membership test.
#include <cstdint>
#include <vector>

// Not synchronized: one thread at a time per object.
class TIntList {
  public:
    static constexpr int kGrowth = 100;

    // A negative capacity is taken as 100.
    explicit TIntList(int capacity = kGrowth);

    void Clear(); // back to the initial capacity, no values
    void Add(std::int32_t value);
    // -1 for an index outside 0..Count-1 (as for a stored -1).
    std::int32_t Get(int index) const;
    bool Contains(std::int32_t value) const;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }

  private:
    std::vector<std::int32_t> items_;
    int initialCapacity_;
    int capacity_;
    int count_ = 0;
};
