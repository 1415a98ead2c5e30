// The problem routines and the confirmation of the scanner thread.
#include "AnsiText.h"
#include "FastRegistry.h"
#include "PathExtraction.h"
#include "RegCleaner5x.h"
#include "RegCleanerRules.h"
#include "StringToolsUnit.h"

// --- Reporting problems

void TRegCleaner::AddProblemWithoutReference(std::string_view key, std::string_view valueName,
                                             std::int32_t kind, std::string_view data) {
    if (Aborted()) return;
    AddProblem(key, valueName, TFileReference{}, kind, nullptr, data);
}

void TRegCleaner::AddProblemWithReference(std::string_view key, std::string_view valueName,
                                          const TFileReference& reference, std::int32_t kind,
                                          std::string_view data) {
    if (Aborted()) return;
    AddProblem(key, valueName, reference, kind, nullptr, data);
}

void TRegCleaner::AddProblemWithEntries(std::string_view key, std::string_view valueName,
                                        std::int32_t kind, const TRegDataList& entries,
                                        std::string_view data) {
    if (Aborted()) return;
    AddProblem(key, valueName, TFileReference{}, kind, &entries, data);
}

// Builds one group with the reported item first and the related entries after it. The reported
// item must pass each confirmation or no group is made, while a related entry that fails is only
// left out. The reference is taken by value because it is rewritten on the way.
void TRegCleaner::AddProblem(std::string_view key, std::string_view valueName,
                             TFileReference reference, std::int32_t kind,
                             const TRegDataList* entries, std::string_view data) {
    // Such a target is confirmed as stored and, once decoded, again below, so that ignore words
    // can match either spelling.
    if (ContainsText(reference.Target, "HRZR_")) {
        if (!ConfirmItem(key, valueName, reference, kind, data)) return;
        reference.Target = Rot13(reference.Target);
    }
    // History items carry no reference. Target and location are cleared together, as ConfirmItem
    // demands that they agree.
    if (kind == pkHistory) reference = TFileReference{};
    if (!ConfirmItem(key, valueName, reference, kind, data)) return;
    if (!reference.Target.empty()) {
        // Extraction follows the confirmation, so the ignore words have seen the full text. An
        // empty result keeps the old target, because a location without a target would break the
        // rule in ConfirmItem.
        std::string path = ExtractReferencedPath(reference.Target);
        if (!path.empty()) reference.Target = std::move(path);
    }
    // An item without a reference borrows the first path found in a walk that starts at its key.
    // That brings in a new target and holding key, hence another confirmation.
    if (kind != pkHistory && reference.Location == 0) {
        std::vector<TFileReference> found = FindPathReferences(key, true);
        if (!found.empty()) reference = std::move(found.front());
        if (!ConfirmItem(key, valueName, reference, kind, data)) return;
    }

    auto group = std::make_unique<TRegCleanerDataList>(10);
    TRegCleanerDataItem first;
    first.DisplayKey = first.Key = std::string(key);
    first.ValueName = std::string(valueName);
    first.Data = std::string(data);
    first.Kind = kind;
    first.Reference = std::move(reference);
    first.KeyOnly = TextEquals(valueName, language_.KeyMarker);
    group->Add(first);

    if (entries) {
        // An abort ends the loop, but the group is still stored with the entries it has by then.
        for (int i = 0; i < entries->Count() && !Aborted(); ++i) {
            const TRegDataItem entry = entries->GetItem(i);
            if (entry.Deleted) continue;
            TRegCleanerDataItem related;
            related.DisplayKey = related.Key = entry.KeyPath;
            // A listed subkey stays a whole key, named as every key-only item is.
            related.KeyOnly = entry.KeyOnly;
            related.ValueName = entry.KeyOnly ? language_.KeyMarker : entry.ValueName;
            related.Data = entry.KeyOnly ? language_.KeyMarker : entry.Data;
            related.Kind = kind;
            // The related item's reference is empty, so only its own key and value are checked.
            if (ConfirmItem(related.Key, related.ValueName, related.Reference, kind, related.Data))
                group->Add(related);
        }
    }
    groups_.push_back(TGroup{std::move(group), false});
    Heartbeat();
}

// --- The confirmation

bool TRegCleaner::ConfirmItem(std::string_view key, std::string_view valueName,
                              const TFileReference& reference, std::int32_t kind,
                              std::string_view data) {
    // Rejects at the first failing test. The text tests come first and the registry is opened
    // last, which matters because one problem can be confirmed several times.
    KeepAlive();
    Heartbeat();
    // Without a handler for found items nothing is confirmed, so no groups arise.
    if (IsTerminating() || key.empty() || !events_.OnItemsFound) return false;
    if (category_ && category_->SkipsCurrentUserHive && !userHivePath_.empty() &&
        ContainsText(key, userHivePath_))
        return false;
    // The target is empty exactly when the location is 0. A path with location 0 is refused, and
    // so is an empty target with location 2.
    if (reference.Target.empty() != (reference.Location == 0)) return false;
    if (IsProtectedRegKey(key)) return false;
    if (IsOwnProgramEntry(key, valueName, data) ||
        IsOwnProgramEntry(reference.Key, reference.ValueName, reference.Target))
        return false;
    // The name test sees one joined line: key, colon, value name, then data and target, each set
    // off by a spaced colon.
    if (options_.NoMru && IsMruName(std::string(key) + ":" + std::string(valueName) + " : " +
                                    std::string(data) + " : " + reference.Target))
        return false;
    if (!PassesExclusionRules(key, valueName, data)) return false;

    // The sources are tried in turn until one gives a match; only whether the text is empty counts
    // afterwards.
    std::string match = MatchIgnoreWords(key);
    if (match.empty()) match = MatchIgnoreWords(valueName);
    if (match.empty()) match = MatchIgnoreWords(data);
    if (match.empty()) match = MatchIgnoreWords(reference.Target);
    if (match.empty() && ContainsText(valueName, "HRZR_"))
        match = MatchIgnoreWords(Rot13(valueName));
    if (match.empty()) match = MatchDynamicIgnoreList(key, valueName, data);
    if (match.empty()) match = MatchExactIgnoreEntries(key, valueName);
    // With ReportIgnored set, a match does not reject the item and the remaining tests still
    // decide.
    if (!match.empty() && !options_.ReportIgnored) return false;

    if (kind == pkComObject) {
        for (std::string_view text : {key, valueName, data})
            if (StartsWithText(text, "MS") || StartsWithText(text, "WMP")) return false;
        // COM items are held to stricter rules that no option lifts:
        // HKEY_CLASSES_ROOT\Microsoft.XMLDOM is refused for its name alone.
        const std::string combined =
            std::string(key) + "\\" + std::string(valueName) + " : " + std::string(data);
        for (std::string_view word : {"Microsoft", "Windows", "System32", "vmappsdk"})
            if (ContainsText(combined, word)) return false;
    }
    // Search words narrow the result: one of them must occur in the key, value name or data. The
    // reference target is not searched, and an empty list lets every item through.
    if (options_.SearchWords.Count() > 0) {
        bool hit = false;
        for (const std::string& word : options_.SearchWords)
            if (ContainsText(key, word) || ContainsText(valueName, word) ||
                ContainsText(data, word)) {
                hit = true;
                break;
            }
        if (!hit) return false;
    }

    // The entry must still be there: only now the registry is asked.
    TFastRegistry reg;
    if (!OpenScanKey(reg, key)) return false;
    // The value is looked up only when the item names one and carries data. A key-only item, or
    // one with empty data, needs just its key.
    if (!TextEquals(valueName, language_.KeyMarker) && !data.empty() && !reg.ValueExists(valueName))
        return false;
    // The location tells where the path stands, as FindPathReferences sets it: 1 for the value
    // name, 2 for the value's data. For 3 the holding key is enough.
    if (reference.Location == 0) return true;
    TFastRegistry holder;
    if (reference.Key.empty() || !OpenScanKey(holder, reference.Key)) return false;
    if (reference.Location == 3) return true;
    if (!holder.ValueExists(reference.ValueName)) return false;
    // A path held in a value name cannot come from the unnamed default value, nor one held in data
    // from a value that reads as empty.
    if (reference.Location == 1 && reference.ValueName.empty()) return false;
    if (reference.Location == 2 && holder.ReadAsText(reference.ValueName).empty()) return false;
    return true;
}

bool TRegCleaner::PassesExclusionRules(std::string_view key, std::string_view valueName,
                                       std::string_view data) const {
    // The leading colons select the free function; without them the method would call itself
    // without end. An abort counts as a failed rule.
    return !Aborted() && ::PassesExclusionRules(key, valueName, data);
}

// Any exception counts as no match, so a failing lookup never hides an item.
std::string TRegCleaner::MatchIgnoreWords(std::string_view text) const {
    try {
        const int line = IndexOfLineInText(&options_.IgnoreWords, text, false);
        return line < 0 ? std::string() : NormalizeCaption(options_.IgnoreWords[line]);
    } catch (...) {
        return {};
    }
}

std::string TRegCleaner::MatchDynamicIgnoreList(std::string_view key, std::string_view valueName,
                                                std::string_view data) const {
    // Two line forms are understood. A line starting with :: matches its text anywhere in key,
    // value name or data; a line starting with a bracketed key matches that key and, if given, a
    // value name. Other lines are skipped.
    for (const std::string& text : options_.DynamicIgnoreList) {
        if (Aborted()) break;
        const std::string_view line = TrimView(text);
        if (line.starts_with("::")) {
            const std::string_view rest = line.substr(2);
            if (ContainsText(key, rest) || ContainsText(valueName, rest) ||
                ContainsText(data, rest))
                return std::string(key);
            continue;
        }
        if (!line.starts_with("[")) continue;
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos) continue;
        // For [Software\Foo]Bar=1 the rule key is Software\Foo and the rule value Bar. Without an
        // equals sign all the text after the bracket is the value name.
        const std::string_view ruleKey = line.substr(1, close - 1);
        const std::string_view after = line.substr(close + 1);
        const std::string_view ruleValue = after.substr(0, after.find('='));
        // Containment is tested both ways, so a rule also covers items below its key and items on
        // a parent key. An empty rule value covers the whole key.
        const bool keyMatches =
            TextEquals(key, ruleKey) || ContainsText(key, ruleKey) || ContainsText(ruleKey, key);
        if (keyMatches && (ruleValue.empty() || TextEquals(valueName, ruleValue)))
            return std::string(ruleKey);
    }
    return {};
}

std::string TRegCleaner::MatchExactIgnoreEntries(std::string_view key,
                                                 std::string_view valueName) const {
    try {
        const std::string_view name =
            TextEquals(valueName, language_.KeyMarker) ? std::string_view() : valueName;
        // The rest of the line is compared exactly, so it must be stored in lower case. Key
        // HKEY_CURRENT_USER\Foo with value Bar gives hkey_current_user\foo\bar; a key-only item
        // has no name and ends in the backslash.
        const std::string wanted = AnsiLowerCase(Trim(key) + "\\" + Trim(name));
        for (const std::string& line : options_.IgnoreWords)
            if (line.size() >= 6 && TextEquals(std::string_view(line).substr(0, 6), "sqxee:") &&
                std::string_view(line).substr(6) == wanted)
                return line;
    } catch (...) {
    }
    return {};
}

std::vector<TFileReference> TRegCleaner::FindPathReferences(std::string_view key,
                                                            bool stopAtFirst) {
    std::vector<TFileReference> found;
    // Returning false from the callback ends the entire walk, not just the current key.
    WalkScanKeys(key, [&](TFastRegistry& reg, const std::string& path) {
        TStringList names;
        reg.GetValueNames(names);
        for (const std::string& name : names) {
            if (IsTerminating()) return false;
            // Values of other kinds than text read as empty: they are passed
            // over, never ending the walk.
            const std::string text = reg.ReadTextValue(name.empty() ? "@" : name);
            // The data is tried before the name, so one value yields at most one reference.
            if (AnalyzeText(text).NotAPath == 0)
                found.push_back(TFileReference{text, path, name, 2});
            else if (AnalyzeText(name).NotAPath == 0)
                found.push_back(TFileReference{name, path, name, 1});
            else
                continue;
            if (stopAtFirst) return false;
        }
        CountValues(names.Count());
        return !IsTerminating();
    });
    return found;
}

// Created at first use. The caches and the file checker are dereferenced here and must exist by
// then. The hooks hold this pointer, so the analyzer must not outlive the scanner.
TFileReferenceAnalyzer& TRegCleaner::Analyzer() {
    if (!analyzer_) {
        if (nonFixedDrives_.empty()) nonFixedDrives_ = NonFixedDriveLetters();
        TFileReferenceAnalyzer::THooks hooks;
        hooks.Aborted = [this] { return IsTerminating(); };
        hooks.PassesExclusionRules = [this](std::string_view text) {
            return PassesExclusionRules(text, {}, {});
        };
        hooks.MatchIgnoreWords = [this](std::string_view text) { return MatchIgnoreWords(text); };
        analyzer_ = std::make_unique<TFileReferenceAnalyzer>(
            *wholeTextCache_, *candidateCache_, *fileChecker_, nonFixedDrives_, std::move(hooks));
        analyzer_->SetDisableOptimizations(disableOptimizations_);
    }
    return *analyzer_;
}

TAnalyzerResult TRegCleaner::AnalyzeText(std::string_view text) {
    TFileReferenceAnalyzer& analyzer = Analyzer();
    TAnalyzerResult result;
    analyzer.AnalyzeReference(text, result);
    // The analyzer's counter is moved over and reset on each call. Checks of 3 and then 2 values
    // add 3 and 2, not 3 and 5.
    CountValues(analyzer.ValuesChecked());
    analyzer.ResetValuesChecked();
    return result;
}
