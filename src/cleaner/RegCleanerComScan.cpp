/*
 * Looks for COM registrations under HKEY_CLASSES_ROOT that point at something absent and hands
 * them to the scanner as problems. The subkey listings become sets of lower-case names, and four
 * phases judge classes, type libraries, interfaces and programmatic identifiers against them. The
 * order matters: the first two phases move broken names from the known sets into the broken sets,
 * and the last two look their targets up there. Findings gather in one list and reach the scanner
 * only after the whole scan, and only when the list has stayed within its limit.
 */
#include "RegCleanerComScan.h"

#include "AnsiText.h"
#include "RegCleaner5x.h"
#include "RegCleanerRules.h"
#include "RegCleanerScanTools.h"
#include "StringToolsUnit.h"

#include <unordered_set>

namespace {

using TNameSet = std::unordered_set<std::string>;

const std::string kRoot = "HKEY_CLASSES_ROOT\\";

// Registry names ignore case but the set compares exactly, so every lookup must pass its text
// through AnsiLowerCase as well.
TNameSet LowerNames(const TStringList& names) {
    TNameSet set;
    set.reserve(static_cast<std::size_t>(names.Count()));
    for (const std::string& name : names)
        set.insert(AnsiLowerCase(name));
    return set;
}

// The default value of a key when it is a text; empty otherwise.
std::string StringDefault(const std::string& path) {
    TFastRegistry reg;
    return OpenScanKey(reg, kRoot + path) ? ReadStringValue(reg, "") : std::string();
}

// Needed beside StringDefault, which gives an empty string for an absent key and for an empty
// default value alike.
bool KeyExists(const std::string& path) {
    TFastRegistry reg;
    return OpenScanKey(reg, kRoot + path);
}

// Good for one run: Run moves the findings out, and the known sets shrink while it works.
class TComScan {
  public:
    explicit TComScan(TRegCleaner& scanner) : scanner_(scanner) {}

    std::vector<TInvalidItem> Run() {
        // Read only: a system without these keys has no registrations to judge.
        const TStringList appIds = ScanSubKeyNames(kRoot + "AppID");
        const TStringList typeLibs = ScanSubKeyNames(kRoot + "TypeLib");
        const TStringList classes = ScanSubKeyNames(kRoot + "CLSID");
        // Each listing needs at least five names. With 3000 classes but only 4 type libraries
        // nothing is judged, since a short listing would make good references look unknown.
        if (appIds.Count() <= 4 || typeLibs.Count() <= 4 || classes.Count() <= 4) return {};
        knownAppIds_ = LowerNames(appIds);
        knownTypeLibs_ = LowerNames(typeLibs);
        knownClasses_ = LowerNames(classes);
        ScanClasses(classes);
        if (!Full()) ScanTypeLibraries(typeLibs);
        if (!Full()) ScanInterfaces();
        if (!Full()) ScanProgIds();
        // A member is not moved by a plain return, so without the move the list would be copied.
        return std::move(findings_);
    }

  private:
    // After an abort Run still enters the remaining phases, and each one leaves at its first
    // entry.
    bool Stopped() const { return scanner_.Aborted() || scanner_.Terminated() || Full(); }
    // With the limit at 500, a list of 500 is not yet full and one of 501 is.
    bool Full() const { return static_cast<int>(findings_.size()) > kMaxComFindings; }
    bool HasIgnoreWord(std::string_view text) const {
        return !scanner_.MatchIgnoreWords(text).empty();
    }
    // The path is relative to the root. The marker in both value name and data makes the finding
    // stand for a whole key.
    void Add(const std::string& path, const std::string& description) {
        if (Full()) return;
        const std::string& marker = scanner_.Language().KeyMarker;
        findings_.push_back(
            TInvalidItem{win::HKEY_CLASSES_ROOT, path, marker, marker, description, -1});
    }
    // Takes the name in lower case, as the sets hold it.
    void MarkBrokenClass(const std::string& lower) {
        brokenClasses_.insert(lower);
        knownClasses_.erase(lower);
    }

    void ScanClasses(const TStringList& classes) {
        const TCleanerLanguage& language = scanner_.Language();
        for (const std::string& name : classes) {
            scanner_.ReportProgress();
            if (Stopped()) return;
            const std::string key = "CLSID\\" + name;
            const std::string lower = AnsiLowerCase(name);
            TFastRegistry reg;
            if (!OpenScanKey(reg, kRoot + key)) continue;
            if (reg.ValueExists("AppID")) {
                const std::string appId = AnsiLowerCase(ReadStringValue(reg, "AppID"));
                // An empty identifier proves nothing and is passed over. A class with an ignore
                // word is not marked broken either, so interfaces and programmatic identifiers
                // that name it stay valid too.
                if (!appId.empty() && !knownAppIds_.contains(appId) && !HasIgnoreWord(name)) {
                    MarkBrokenClass(lower);
                    Add(key, language.AppIdText);
                }
            }
            // A class is broken when it names at least one server and none is found. A missing
            // InProcServer32 beside a found InProcHandler32 gives collected 2, present 1 and no
            // finding; a class without these subkeys stays at 0 and passes.
            int collected = 0, present = 0;
            for (const char* server :
                 {"InProcServer", "InProcServer32", "InProcHandler", "InProcHandler32"}) {
                TFastRegistry sub;
                if (!OpenScanKey(sub, kRoot + key + "\\" + server)) continue;
                if (sub.GetDataType("") != TRegistryDataKind::rdString &&
                    sub.GetDataType("") != TRegistryDataKind::rdExpandString)
                    continue;
                ++collected;
                if (scanner_.AnalyzeText(ReadStringValue(sub, "")).Status != 0) {
                    ++present;
                    break;
                }
            }
            if (collected > 0 && present == 0 && !HasIgnoreWord(name)) {
                MarkBrokenClass(lower);
                Add(key, language.MissingServerText);
            }
        }
    }

    void ScanTypeLibraries(const TStringList& typeLibs) {
        for (const std::string& name : typeLibs) {
            scanner_.ReportProgress();
            if (Stopped()) return;
            const std::string key = "TypeLib\\" + name;
            for (const std::string& version : ScanSubKeyNames(kRoot + key)) {
                if (Stopped()) return;
                const std::string win32 = key + "\\" + version + "\\0\\win32";
                // Without the KeyExists test a version that has no 0\win32 branch would be judged
                // by an empty text.
                if (!KeyExists(win32) || HasIgnoreWord(version) || HasIgnoreWord(name)) continue;
                if (scanner_.AnalyzeText(StringDefault(win32)).Status != 0) continue;
                const std::string lower = AnsiLowerCase(name);
                brokenTypeLibs_.insert(lower);
                knownTypeLibs_.erase(lower);
                Add(key, scanner_.Language().TypeLibraryText);
            }
        }
    }

    void ScanInterfaces() {
        const TCleanerLanguage& language = scanner_.Language();
        for (const std::string& name : ScanSubKeyNames(kRoot + "Interface")) {
            scanner_.ReportProgress();
            if (Stopped()) return;
            const std::string key = "Interface\\" + name;
            if (HasIgnoreWord(name)) continue;
            // One finding per interface is enough: the first broken reference ends the loop, while
            // absent or empty ones are skipped.
            for (const char* sub : {"TypeLib", "ProxyStubClsId", "ProxyStubClsId32"}) {
                TFastRegistry reg;
                if (!OpenScanKey(reg, kRoot + key + "\\" + sub)) continue;
                const std::string target = AnsiLowerCase(ReadStringValue(reg, ""));
                if (target.empty()) continue;
                const bool typeLib = TextEquals(sub, "TypeLib");
                const bool broken =
                    typeLib ? brokenTypeLibs_.contains(target) || !knownTypeLibs_.contains(target)
                            : brokenClasses_.contains(target) || !knownClasses_.contains(target);
                if (broken) {
                    Add(key, typeLib ? language.TypeLibraryText : language.MissingServerText);
                    break;
                }
            }
        }
    }

    void ScanProgIds() {
        for (const std::string& name : ScanSubKeyNames("HKEY_CLASSES_ROOT")) {
            scanner_.ReportProgress();
            if (Stopped()) return;
            // Skips file extensions, the entry for all files and the containers that hold
            // identifiers. Other names without a CLSID subkey drop out below, where the default
            // text is empty.
            if (name.starts_with('.') || name.starts_with('*') || TextEquals(name, "CLSID") ||
                TextEquals(name, "APPID") || TextEquals(name, "TypeLib") ||
                TextEquals(name, "Interface") || HasIgnoreWord(name))
                continue;
            const std::string clsid = AnsiLowerCase(StringDefault(name + "\\CLSID"));
            if (clsid.empty()) continue;
            if (knownClasses_.contains(clsid) && !brokenClasses_.contains(clsid)) continue;
            Add(name, scanner_.Language().ProgIdText);
        }
    }

    TRegCleaner& scanner_;
    TNameSet knownAppIds_, knownTypeLibs_, knownClasses_;
    TNameSet brokenClasses_, brokenTypeLibs_;
    std::vector<TInvalidItem> findings_;
};

} // namespace

std::vector<TInvalidItem> FindInvalidComRegistrations(TRegCleaner& scanner) {
    return TComScan(scanner).Run();
}

void ScanComRegistrations(TRegCleaner& scanner) {
    const std::vector<TInvalidItem> findings = FindInvalidComRegistrations(scanner);
    if (static_cast<int>(findings.size()) > kMaxComFindings) return;
    const std::string& marker = scanner.Language().KeyMarker;
    // Each finding still goes through ConfirmItem with its full path, so fewer problems than
    // findings may result.
    for (const TInvalidItem& item : findings) {
        if (scanner.Aborted()) return;
        scanner.AddProblemWithoutReference(kRoot + item.KeyPath, marker, pkComObject, marker);
    }
}
