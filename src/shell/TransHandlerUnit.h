#pragma once
// The translator: language files (".lng"), the translation of windows,
// controls and menus by object name, and the string table of 613 texts that
// the code addresses by slot. GUI thread only.
#include "FileToolsUnit.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QObject;
class QWidget;

inline constexpr int kTranslationSlots = 613;
inline constexpr int kMaxRegisteredSlots = 700;
// Joins the items of a list value (tabs, columns, combo-box items, pages).
inline constexpr std::string_view kLangListSeparator = "||\xFF||";
inline constexpr int kMaxLangListItems = 100;
inline constexpr std::string_view kLangVersion = "3.0";
inline constexpr std::string_view kLangProgVersion = "1.7";
inline constexpr std::string_view kLangProgDef = "kw38/QSPro/QS";

// One group of the string table: its language-file section and where its
// keys lie in the table. Keys run from FirstKey, or are the names of Keys.
struct TSlotSection {
    std::string_view Name;
    int FirstKey;
    int Count;
    int FirstSlot;
    bool Reversed = false; // the highest key takes the first slot
    const std::string_view* Keys = nullptr;

    int SlotOf(int key) const;         // -1 when the key is not in the group
    std::string KeyText(int i) const;  // the group's i-th key in rising order
    std::string SlotKey(int i) const { // "Section.Key"
        return std::string(Name) + "." + KeyText(i);
    }
};

inline constexpr std::array<std::string_view, 7> kHistoryCleanerFormKeys = {
    "CommonUtils", "MSIE", "VideoTools", "ImageTools", "System", "Misc", "Items"};

// The groups, named as their sections, in the order of their slots.
namespace lng {
inline constexpr TSlotSection Misc0{"Misc", 1, 1, 0};
inline constexpr TSlotSection Age{"Age", 1, 2, 1, true};
inline constexpr TSlotSection Size{"Size", 1, 4, 3};
inline constexpr TSlotSection RegistryData{"Registry Data", 1, 4, 7};
inline constexpr TSlotSection Selection{"Selection", 1, 2, 11};
inline constexpr TSlotSection RegistryChanges{"Registry Changes", 1, 7, 13};
inline constexpr TSlotSection PreferenceSaving{"Preference Saving", 1, 3, 20};
inline constexpr TSlotSection BackupFeedback{"BackupFeedback", 1, 2, 23};
inline constexpr TSlotSection StartmenuFixer{"Startmenu fixer", 1, 2, 25};
inline constexpr TSlotSection TaskStartupTypes{"Task startup types", 1, 4, 27};
inline constexpr TSlotSection HistoryCleanerForm{"HistoryCleanerForm",          0, 7, 31, false,
                                                 kHistoryCleanerFormKeys.data()};
inline constexpr TSlotSection PreferenceSavingToolTips{"Preference Saving ToolTips", 1, 3, 38};
inline constexpr TSlotSection MainTools{"Main Tools", 1, 22, 41};
inline constexpr TSlotSection MainToolInfo{"Main Tool Info", 1, 22, 63};
inline constexpr TSlotSection InsufficientInput{"InsufficientInput", 1, 54, 85};
inline constexpr TSlotSection ErrorMessages{"Error Messages", 1, 106, 139};
inline constexpr TSlotSection Confirmations{"Confirmations", 1, 54, 245};
inline constexpr TSlotSection InformationMessages{"InformationMessages", 1, 36, 299};
inline constexpr TSlotSection Tips{"Tips", 0, 21, 335};
inline constexpr TSlotSection Speed{"Speed", 1, 2, 356};
inline constexpr TSlotSection AdvancedMessages{"AdvancedMessages", 1, 15, 358};
inline constexpr TSlotSection StartMenuFixerMisc{"Start Menu Fixer Misc", 1, 2, 373};
inline constexpr TSlotSection AutoToolForm2Misc{"AutoToolForm2_Misc", 1, 2, 375};
inline constexpr TSlotSection BackupTypes{"Backup types", 1, 36, 377};
inline constexpr TSlotSection Misc{"Misc", 1, 29, 413};
inline constexpr TSlotSection Attributes{"Attributes", 1, 8, 442};
inline constexpr TSlotSection Columns{"Columns", 1, 33, 450};
inline constexpr TSlotSection ProblemSeverity{"Problem severity", 1, 4, 483};
inline constexpr TSlotSection RegistryCleanerMisc{"Registry Cleaner Misc", 2, 25, 487};
inline constexpr TSlotSection SaveListAs{"Save list as", 1, 14, 512};
inline constexpr TSlotSection Tools1{".Tools1", 0, 5, 526};
inline constexpr TSlotSection SelectionCount{"Selection Count", 1, 3, 531};
inline constexpr TSlotSection MessageWindows{"Message Windows", 1, 9, 534};
inline constexpr TSlotSection ScanReport{"Scan Report", 1, 12, 543};
inline constexpr TSlotSection CustomFixing{"Custom Fixing", 1, 1, 555};
inline constexpr TSlotSection DiskDefragmenter{"Disk Defragmenter", 1, 6, 556};
inline constexpr TSlotSection Priority{"Priority", 0, 6, 562};
inline constexpr TSlotSection TickedOptions{"Ticked Options", 1, 4, 568};
inline constexpr TSlotSection Languages{"Languages", 1, 9, 572};
inline constexpr TSlotSection RegCleanerResults{"RegCleaner Results", 1, 32, 581};
} // namespace lng

// Every group in slot order; their slots together are 0 .. 612.
extern const std::array<const TSlotSection*, 40> kSlotSections;
// The groups in the order their slots are registered at start.
extern const std::array<const TSlotSection*, 40> kSlotRegistrationOrder;
// The "Section.Key" of a slot.
std::string SlotKey(int slot);

// The string table. Empty texts until a language is loaded.
class TTranslation {
  public:
    // The text of a group's key ("Error Messages", 39); an empty text for a
    // key outside the group.
    const std::string& operator()(const TSlotSection& section, int key) const;
    const std::string& operator()(const TSlotSection& section, std::string_view key) const;
    const std::string& BySlot(int slot) const;
    void Set(int slot, std::string text);
    void Clear();

  private:
    std::array<std::string, kTranslationSlots> slots_;
};

extern TTranslation Translation;

// The copy of "English.lng" built into the program: the last fallback when
// no language file loads, and the reference for the placeholders of every
// slot.
std::string_view BuiltInEnglishText();

// The placeholders "{1}".."{8}" a text holds, bit n-1 for "{n}".
unsigned PlaceholderMask(std::string_view text);

// Blanks trimmed, "//" comments dropped, "<br>" (any case) as CR LF,
// "{APPNAME}" (any case) as the product name.
std::string CleanLanguageValue(std::string_view text);
// The hash text of a control's name: see the language-file format.
std::string ComponentNameHash(std::string_view name, int digits = 3);
// Items of a list value; at most kMaxLangListItems, empty items skipped.
std::vector<std::string> SplitLanguageList(std::string_view value, bool trimItems);
// The joined form: the separator before every item and once more at the end.
std::string JoinLanguageList(const std::vector<std::string>& items);

// A list view over a model of our own gives and takes its column captions
// through this, so that the translator can set them.
class TColumnCaptions {
  public:
    virtual ~TColumnCaptions() = default;
    virtual std::vector<std::string> ColumnCaptions() const = 0;
    virtual void SetColumnCaptions(const std::vector<std::string>& captions) = 0;
};

// The type code of a control ('1'..'G'), or 0 for an untranslated kind.
char ComponentTypeCode(const QObject* component);

// The (section, key) pairs a window's texts are looked up under: its caption,
// every control with a type code, and its menus. Writers of language files
// and the tests use it to find what a file must carry.
struct TLanguageKey {
    std::string Section;
    std::string Key;
};
std::vector<TLanguageKey> LanguageKeysOf(QWidget* window);

class TTranslator {
  public:
    explicit TTranslator(TTranslation& table = Translation);
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    const std::string& CurrentFile() const { return FileName; }
    // True when the file exists and its "LangVersion" equals the expected
    // version; otherwise nothing changes.
    bool LoadLanguageFile(std::string_view file, std::string_view expectedVersion);
    // Takes the built-in English texts when no language file could be loaded.
    void LoadBuiltInEnglish();
    bool UsesBuiltInEnglish() const { return builtIn_; }

    // One window, or (null) every window of the screen and the string table.
    void TranslateForm(QWidget* form, bool force);
    void TranslateComponent(QObject* component, const std::string& section);
    void RegisterString(int slot, std::string_view key);
    // Registers the 613 slots in the start-up order.
    void RegisterAllSlots();
    int SlotCount() const { return static_cast<int>(slots_.size()); }

    std::string LookupString(std::string_view key);
    std::string ComponentKey(const QObject* component) const;
    bool IsTranslated(std::string_view formName) const;

  private:
    std::string ReadValue(std::string_view section, std::string_view key);
    void TranslateMenuItems(QObject* menu, const std::string& menuSection, int firstNumber,
                            bool skipTagged);
    std::string MenuSectionFor(const std::string& section, const std::string& itemName);
    void FillStringTable();

    struct TSlotEntry {
        int Slot;
        std::string Key;
    };

    std::string FileName;
    std::vector<std::string> TranslatedForms;
    TFileTools Reader;
    std::vector<TSlotEntry> slots_;
    TTranslation& table_;
    bool builtIn_ = false;
    std::unique_ptr<TBigIniFile> builtInIni_;
};
