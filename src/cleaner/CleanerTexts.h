#pragma once
// The translated texts of the registry cleaner's windows, by string-table
// slot ("Error Messages.60"). The shell's translator answers through the
// lookup; a slot it leaves empty keeps the English text below, so the
// engines run and are tested without a translator. Any thread.
#include "RegCleanerTypes.h"

#include <string>
#include <string_view>

class TCleanerTexts {
  public:
    TCleanerTexts() = default;
    explicit TCleanerTexts(TTextLookup lookup) : lookup_(std::move(lookup)) {}

    // The translation, else the English text; the slot itself when neither.
    std::string Text(std::string_view slot) const;
    // Text with "{1}".."{7}" filled (FormatNumbered).
    std::string Format(std::string_view slot, std::string_view a, std::string_view b = {},
                       std::string_view c = {}, std::string_view d = {}, std::string_view e = {},
                       std::string_view f = {}, std::string_view g = {}) const;
    // The 22 texts a scanner thread writes into its results.
    TCleanerLanguage Language() const { return CleanerLanguageFrom(lookup_); }

    // The English text of a slot; empty when there is none.
    static std::string_view EnglishText(std::string_view slot);

  private:
    TTextLookup lookup_;
};
