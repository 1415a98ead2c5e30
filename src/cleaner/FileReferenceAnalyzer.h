#pragma once
// Whether a registry text (a value's data or name, a key's name) refers to
// a file or folder, and whether that exists: the text is cut to where a
// fixed-disk path starts, its environment variables expanded, then a fixed
// series of candidate paths is tried, from the most literal to the most
// speculative. A missing reference that an exclusion rule or ignore word
// covers is reported as excluded. Results are remembered for the scan.
//
// One scanner thread at a time: the caches and the file checker belong to
// the scan that runs it.
#include "AnalyzerResult.h"
#include "CachedFileVerificatorUnit.h"
#include "FastCache2.h"

#include <functional>
#include <string>
#include <string_view>

// Locate codes, carried in the NotAPath byte of a locate result.
enum : std::uint8_t {
    kLocateFound = 0,
    kLocateNotAPath = 1,
    kLocateMissing = 2,
    kLocateExcluded = 3,
};

class TFileReferenceAnalyzer {
  public:
    // What the analysis asks of the scan; a hook left empty never aborts,
    // excludes nothing, matches no ignore word.
    struct THooks {
        std::function<bool()> Aborted;
        // False when a built-in exclusion rule covers the text.
        std::function<bool(std::string_view text)> PassesExclusionRules;
        // The ignore word found in the text, or empty.
        std::function<std::string(std::string_view text)> MatchIgnoreWords;
    };

    // nonFixedDrives: the letters ("a".."z") of drives that are not fixed
    // disks; paths on them are never looked at.
    TFileReferenceAnalyzer(TFastCache2& wholeTextCache, TFastCache2& candidateCache,
                           TCachedFileVerificator& fileChecker, std::string nonFixedDrives,
                           THooks hooks = {});

    // The two caches are neither read nor written.
    void SetDisableOptimizations(bool disable) { disableOptimizations_ = disable; }

    // Status 0 missing, 1 excluded or ignored, 2 present or nothing to check;
    // NotAPath 1 when the text was not analysed as a path.
    void AnalyzeReference(std::string_view text, TAnalyzerResult& result);
    // Tests the candidates of one text; the locate code in NotAPath.
    void LocateReference(std::string_view text, TAnalyzerResult& result);

    int ValuesChecked() const { return valuesChecked_; }
    void ResetValuesChecked() { valuesChecked_ = 0; }

  private:
    struct TCounts {
        int Found = 0, Considered = 0, Ignored = 0;
        std::uint8_t LastCode = kLocateNotAPath;
    };
    void Absorb(const TAnalyzerResult& located, TAnalyzerResult& result, TCounts& counts);
    void Locate(std::string_view text, TAnalyzerResult& result);
    bool Aborted() const { return hooks_.Aborted && hooks_.Aborted(); }
    bool IsNonFixedDrive(char letter) const;
    bool OnNonFixedDrive(std::string_view path) const;
    bool Exists(std::string_view path) { return fileChecker_.PathExists(path); }

    TFastCache2& wholeTextCache_;
    TFastCache2& candidateCache_;
    TCachedFileVerificator& fileChecker_;
    std::string nonFixedDrives_;
    THooks hooks_;
    bool disableOptimizations_ = false;
    int valuesChecked_ = 0;
};

// Program files below a "Bin\" folder whose registered paths are never checked.
bool IsIgnoredBinPath(std::string_view text);

// The letters "a".."z" of the drives of the opened system that are not
// fixed disks (network, removable, unmapped).
std::string NonFixedDriveLetters();
