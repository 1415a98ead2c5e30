/*
 * Answers slot names with display texts: the injected lookup is asked first, then a built-in
 * English table, and as a last resort the slot name itself is returned. The table is a
 * compile-time array searched by halving, so its order is checked while compiling. Text does the
 * choosing, and Format fills numbered placeholders into whatever Text returned. Nothing here
 * changes after construction; the lookup is the one piece of state an object holds.
 */
#include "CleanerTexts.h"

#include "StringToolsUnit.h"

#include <array>
#include <utility>

namespace {

// One row of the table. Both views point at string literals, so they stay valid for the whole run
// of the program.
struct TEnglishText {
    std::string_view Slot;
    std::string_view Text;
};

// Keep the slots sorted: the lookup is a binary search.
constexpr std::array kEnglish = std::to_array<TEnglishText>({
    {"AdvancedMessages.4", "finished."},
    {"Error Messages.59", "The additional ignore list could not be downloaded."},
    {"Error Messages.60", "\"{1}\" could not be backed up, so it was left unchanged."},
    {"Error Messages.95", "\"{1}\" could not be deleted: {2}"},
    {"Error Messages.97", "\"{1}\" could not be changed: {2}"},
    {"Error Messages.99", "No new location was found for \"{1}\"."},
    {"InformationMessages.32", "Removed {3} keys and {2} values ({1})."},
    {"InformationMessages.36", "Fixed {1} entries; removed {2} keys and {3} values ({4})."},
    {"InsufficientInput.1", "Please check your input:"},
    {"InsufficientInput.40", "Select the entries to work on first."},
    {"InsufficientInput.43", "\"{1}\" and \"{2}\" cannot be chosen together."},
    {"InsufficientInput.5", "Please wait until the running operation has finished."},
    {"InsufficientInput.6", "Choose at least one scan category."},
    {"Misc.1", "N/A"},
    {"Problem severity.1", "None"},
    {"Problem severity.2", "Low"},
    {"Problem severity.3", "Medium"},
    {"Problem severity.4", "High"},
    {"RegCleaner Results.1", "Invalid references ({1} problems)"},
    {"RegCleaner Results.10", "Invalid file or folder references"},
    {"RegCleaner Results.11", "Invalid uninstall entries"},
    {"RegCleaner Results.12", "Invalid file extensions and file types"},
    {"RegCleaner Results.13", "Missing fonts"},
    {"RegCleaner Results.14", "Start menu order entries"},
    {"RegCleaner Results.15", "Obsolete software entries"},
    {"RegCleaner Results.16", "Missing help files"},
    {"RegCleaner Results.17", "Invalid application paths"},
    {"RegCleaner Results.18", "Invalid Open With entries"},
    {"RegCleaner Results.19", "Missing shared components"},
    {"RegCleaner Results.2", "Traces of removed software ({1} keys, {2} values)"},
    {"RegCleaner Results.20", "Most-recently-used lists and history"},
    {"RegCleaner Results.21", "Invalid COM/ActiveX entries"},
    {"RegCleaner Results.22", "Other history entries"},
    {"RegCleaner Results.23", "Other traces"},
    {"RegCleaner Results.3", "History ({1} keys, {2} values)"},
    {"RegCleaner Results.31", "{1} problems ({2} keys, {3} values); traces: {4} keys, {5} values; "
                              "history: {6} keys, {7} values"},
    {"RegCleaner Results.32", "{1} keys, {2} values"},
    {"Registry Data.1", "<Key>"},
    {"Scan Report.1", "Scan time"},
    {"Scan Report.10", "seconds"},
    {"Scan Report.11", "entries per second"},
    {"Scan Report.2", "Scan speed"},
    {"Scan Report.3", "Keys analysed"},
    {"Scan Report.4", "Values analysed"},
    {"Scan Report.5", "Problems found"},
    {"Scan Report.6", "Entries of invalid references"},
    {"Scan Report.7", "Entries of software traces"},
    {"Scan Report.8", "Entries of history"},
    {"Scan Report.9", "Entries in all"},
    {"Size.1", "Bytes"},
    {"Size.2", "KB"},
    {"Size.3", "MB"},
    {"Size.4", "GB"},
});

// Compares each slot with its predecessor. The test is strict, so a slot entered twice fails just
// like one out of order.
constexpr bool SlotsSorted() {
    // The order is by characters, not by number: "Scan Report.11" comes before "Scan Report.2",
    // because '1' sorts below '2'. A new slot must be placed by that rule.
    for (std::size_t i = 1; i < kEnglish.size(); ++i)
        if (!(kEnglish[i - 1].Slot < kEnglish[i].Slot)) return false;
    return true;
}
// A wrongly placed row stops the build; otherwise the search could miss slots that are in the
// table.
static_assert(SlotsSorted(), "keep the English texts sorted by slot");

} // namespace

// The result points into the constant table, so callers may keep it without copying.
std::string_view TCleanerTexts::EnglishText(std::string_view slot) {
    // Finds the first slot that is not less than the wanted one, which need not be a match. Asking
    // for "Size.15" stops at "Size.2", and asking for "Size.5" runs to the end; the next statement
    // turns both into an empty view.
    const auto at =
        std::lower_bound(kEnglish.begin(), kEnglish.end(), slot,
                         [](const TEnglishText& t, std::string_view s) { return t.Slot < s; });
    return at != kEnglish.end() && at->Slot == slot ? at->Text : std::string_view();
}

std::string TCleanerTexts::Text(std::string_view slot) const {
    // A default-constructed object has no lookup and goes straight to the English table.
    if (lookup_) {
        std::string text = lookup_(slot);
        if (!text.empty()) return text;
    }
    const std::string_view english = EnglishText(slot);
    // An unknown slot comes back as its own name, so a missing text shows up on screen as, say,
    // "Misc.9" instead of a blank.
    return std::string(english.empty() ? slot : english);
}

std::string TCleanerTexts::Format(std::string_view slot, std::string_view a, std::string_view b,
                                  std::string_view c, std::string_view d, std::string_view e,
                                  std::string_view f, std::string_view g) const {
    // Placeholders go by number, not position, so a translation may reorder them. With a = "x", b
    // = "5" and c = "2", "InformationMessages.32" gives "Removed 2 keys and 5 values (x)."
    return FormatNumbered(Text(slot), a, b, c, d, e, f, g);
}
