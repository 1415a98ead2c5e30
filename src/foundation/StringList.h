#pragma once
// The program's list of texts: each line carries an object (a pointer or an
// integer, never owned). Unsorted lists keep the order of insertion; a sorted
// list keeps its lines in the "locale" order (AnsiCompareText, or
// AnsiCompareStr when case-sensitive) and finds them by binary search.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised for a bad index, a duplicate that the list refuses, or an insertion
// at a chosen place in a sorted list.
class EStringListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The lines of a text split at CR LF, LF or CR (files may have been edited by
// hand); a final line break adds no empty line. A range of views into the
// text, so that long texts are walked without copies:
// for (std::string_view line : TTextLines(text)).
// Not synchronized: one thread at a time per object.
class TTextLines {
  public:
    explicit TTextLines(std::string_view text) : text_(text) {}

    class iterator {
      public:
        iterator(std::string_view text, std::size_t start) : text_(text), start_(start) { Find(); }
        std::string_view operator*() const { return text_.substr(start_, end_ - start_); }
        iterator& operator++() {
            start_ = next_;
            Find();
            return *this;
        }
        bool operator!=(const iterator& other) const { return start_ != other.start_; }

      private:
        void Find() {
            if (start_ >= text_.size()) {
                start_ = text_.size();
                return;
            }
            end_ = text_.find_first_of("\r\n", start_);
            if (end_ == std::string_view::npos) end_ = text_.size();
            next_ = end_;
            if (next_ < text_.size())
                next_ +=
                    (text_[next_] == '\r' && next_ + 1 < text_.size() && text_[next_ + 1] == '\n')
                        ? 2
                        : 1;
        }
        std::string_view text_;
        std::size_t start_, end_ = 0, next_ = 0;
    };
    iterator begin() const { return {text_, 0}; }
    iterator end() const { return {text_, text_.size()}; }

  private:
    std::string_view text_;
};

// The same lines as a list of views.
std::vector<std::string_view> SplitLines(std::string_view text);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Not synchronized: one thread at a time per object.
class TStringList {
  public:
    TStringList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }

    // Lines by index; a bad index raises EStringListError.
    const std::string& operator[](int index) const { return Get(index); }
    const std::string& Get(int index) const;
    void Put(int index, std::string text); // not allowed on a sorted list

    void* Objects(int index) const;
    void SetObject(int index, void* object);
    std::intptr_t IntObject(int index) const;
    void SetIntObject(int index, std::intptr_t value);

    // Add appends, or on a sorted list inserts at its place; with
    // dupIgnore a line that is already there is not added again and its
    // index is returned; with dupError that raises.
    int Add(std::string text);
    int AddObject(std::string text, void* object);
    int AddIntObject(std::string text, std::intptr_t value);
    void AddStrings(const TStringList& other);
    void Insert(int index, std::string text);
    void InsertObject(int index, std::string text, void* object);
    void Delete(int index);
    void Clear() { items_.clear(); }
    void Exchange(int a, int b); // not allowed on a sorted list

    // First line equal to text by the list's comparison (binary search when
    // sorted); -1 when none.
    int IndexOf(std::string_view text) const;
    int IndexOfObject(const void* object) const;
    // Binary search; meaningful on sorted lines only. True when found, index
    // then is the first equal line; otherwise where text would be inserted.
    bool Find(std::string_view text, int& index) const;

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted); // sorting on when set
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive);

    // Sorts the lines by the list's comparison (stable, so equal lines keep
    // their order); CustomSort takes a comparison of two indexes.
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);
    int CompareStrings(std::string_view a, std::string_view b) const;

    // Every line followed by CR LF. Setting splits at CR LF, LF or CR; a
    // final line break adds no empty line. Objects are cleared on set.
    std::string Text() const;
    void SetText(std::string_view text);

    // Range-for over the lines.
    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;

  private:
    struct TItem {
        std::string Text;
        void* Object = nullptr;
    };
    void CheckIndex(int index) const;
    int InsertSorted(std::string text, void* object);

    std::vector<TItem> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

class TStringList::const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    const_iterator() = default;
    reference operator*() const { return it_->Text; }
    pointer operator->() const { return &it_->Text; }
    const_iterator& operator++() {
        ++it_;
        return *this;
    }
    const_iterator operator++(int) {
        auto old = *this;
        ++it_;
        return old;
    }
    bool operator==(const const_iterator& other) const = default;

  private:
    friend class TStringList;
    explicit const_iterator(std::vector<TItem>::const_iterator it) : it_(it) {}
    std::vector<TItem>::const_iterator it_;
};

inline TStringList::const_iterator TStringList::begin() const {
    return const_iterator(items_.begin());
}
inline TStringList::const_iterator TStringList::end() const {
    return const_iterator(items_.end());
}
