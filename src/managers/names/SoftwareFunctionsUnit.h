#pragma once
// How the names of installed programs are read: display names cleaned of
// versions and edition words, publishers cleaned of company forms, the
// likely executable and publisher of known products, and whether a name or
// a folder can stand for a program. Free functions on texts, no state; any
// thread may call them (IsPlausibleInstallFolder reads the opened system).
#include <array>
#include <span>
#include <string>
#include <string_view>

// Words that make a key or program name say little about which program it is.
extern const std::array<std::string_view, 68> GenericWordTable;

// One row of the executable table. An empty Publisher or Name is not tested;
// a given one must equal the trimmed text (ignoring case).
struct TExeNameRule {
    std::string_view Publisher;
    std::string_view Name;
    std::string_view Exe;
};
std::span<const TExeNameRule> ExeNameRules();

// One row of the publisher table: a word rule finds Key in the name
// (ContainsProductWord), an equality rule compares the whole name.
struct TPublisherRule {
    bool WordRule;
    std::string_view Key;
    std::string_view Publisher;
};
std::span<const TPublisherRule> PublisherRules();

// "Foo Bar 2 Version 3" gives "Foo Bar.exe": the word before "version" or
// "edition" goes with it, then everything but letters, "-", "+" and blanks.
std::string ExeNameFromName(std::string_view name);
// The last matching executable rule, else ExeNameFromName; empty for an
// empty name.
std::string ProgramExeName(std::string_view publisher, std::string_view name);
std::string NormalizePublisher(std::string_view publisher);
void StripTrailingDigits(std::string& text);
std::string StripEditionWords(std::string_view name);
bool IsPlausibleInstallFolder(std::string_view path);
bool IsDistinctiveName(std::string_view name);
bool IsGenericWordsName(std::string_view name);
bool ContainsProductWord(std::string_view key, std::string_view name);
// The last matching publisher rule; empty when none matches.
std::string PublisherOfProduct(std::string_view name);
