#pragma once
// A small key-to-value memo for slow look-ups of the registry manager's
// listers: keys lower-cased, found case-insensitively. One owner thread.
#include "StringList.h"

#include <string>
#include <string_view>

class TFunctionCacher {
  public:
    // True and the value when the key is known; false and "" otherwise.
    bool Lookup(std::string_view key, std::string& value) const;
    // Adds the pair, or replaces the value of a known key.
    void Store(std::string_view key, std::string_view value);
    int Count() const { return keys_.Count(); }

  private:
    int IndexOfKey(std::string_view key) const;
    TStringList keys_;
    TStringList values_;
};
