#pragma once
// Pairs of a first element (a text copy made by the list, or a plain pointer)
// and a companion object: an input check collects its problem texts here,
// each with the control it concerns. The list owns its text copies only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TDualPointerPair {
    void* First = nullptr;
    void* Second = nullptr;
};

// Not synchronized: one thread at a time per object.
class TDualPointerList {
  public:
    TDualPointerList() = default;
    TDualPointerList(const TDualPointerList&) = delete;
    TDualPointerList& operator=(const TDualPointerList&) = delete;

    // First of the pair is the list's own std::string copy of text.
    void AddText(std::string_view text, void* companion);
    void Add(void* pointer, void* companion);
    int Count() const { return static_cast<int>(firsts_.size()); }
    // (nullptr, nullptr) for an index outside the list.
    TDualPointerPair GetPair(int index) const;
    void Clear();

  private:
    std::vector<void*> firsts_;
    std::vector<void*> seconds_;
    std::vector<std::unique_ptr<std::string>> texts_; // the copies AddText made
};
