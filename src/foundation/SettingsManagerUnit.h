#pragma once
// The program's settings: triples (settings name, section, key) with a default
// from the caller, kept in one INI-form file per settings name ("Settings" ->
// "Settings.dat") in the settings folder. A read that finds nothing writes the
// default back, so each file fills itself with the settings in use.
//
// Fonts, window placements, column widths and check states are plain records
// here; the shell maps them to and from its widgets.
#include "BigIni.h"
#include "StringList.h"
#include "StringToolsEncoding.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The list separator: every item of a stored list, the last one included, is
// followed by these five bytes.
inline constexpr std::string_view kListSeparator = "|<\xFF>|";

// The window text colour of the system palette, the default font colour.
inline constexpr int clWindowText = static_cast<int>(0x80000008u);

struct TFontInfo {
    std::string Name = "MS Sans Serif";
    int CharSet = 1;
    int Color = clWindowText;
    int Size = 8;
    int Style = 0; // bold 1, italic 2, underline 4, strike-out 8
};

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// A window as the placement routines see it.
struct TFormPlacement {
    std::string Name;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
};

struct TScreenSize {
    int Width = 0;
    int Height = 0;
};

// What LoadWindowPlacement changed in the record: nothing, Left and Top only
// (windows without a border and tool windows), or the whole placement. With
// Full the shell calls the window's resize handler once before applying it
// and twice after.
enum class TPlacementApplied { None, PositionOnly, Full };

struct TListColumnInfo {
    std::string Caption;
    int Width = 0;
};

// A list view as the column routines see it. The shell adds buffered rows
// before handing it over, so that measuring sees them.
struct TListViewInfo {
    std::string Name;
    std::string FormName; // the nearest ancestor that is a form; empty when none
    int TabIndex = -1;    // the tab index when the parent is a tab control, else -1
    bool HasOwner = true;
    bool HasParent = true;
    int Width = 0;
    bool CheckBoxes = false;
    int FirstItemLeft = 0; // left position of the first item
    std::vector<TListColumnInfo> Columns;
    int ItemCount = 0;
    // Column 0: the item's caption; column c: its sub-item c - 1, empty when
    // it has none.
    std::function<std::string(int item, int column)> ItemText;
    TTextCanvas* Canvas = nullptr; // measures texts in the list view's font
};

// Not synchronized: one thread at a time (the GUI thread, or a scan joined before it).
class TSettingsManager {
  public:
    // An empty folder means the program's folder; a trailing "\" is added.
    // A folder or file that cannot be made shows "Internal error SM01" as a
    // message (ShowUserMessage).
    explicit TSettingsManager(std::string_view folder, std::string_view programFolder = {});
    // Flushes.
    ~TSettingsManager();
    TSettingsManager(const TSettingsManager&) = delete;
    TSettingsManager& operator=(const TSettingsManager&) = delete;

    const std::string& StoreName() const { return storeName_; }
    const std::string& Folder() const { return folder_; }
    // The file of the selected settings name; empty before the first select.
    const std::string& FileName() const { return fileName_; }

    // Writes the open file when it changed since it was read.
    void Flush();
    void SelectStore(std::string_view name);

    void WriteString(std::string_view store, std::string_view section, std::string_view key,
                     std::string_view value);
    void WriteBool(std::string_view store, std::string_view section, std::string_view key,
                   bool value);
    void WriteInteger(std::string_view store, std::string_view section, std::string_view key,
                      int value);
    void WriteFloat(std::string_view store, std::string_view section, std::string_view key,
                    double value);
    void WriteList(std::string_view store, std::string_view section, const TStringList& strings);
    void WriteCheckStates(std::string_view store, std::string_view section,
                          const std::vector<bool>& checked);

    // The stored value, or the default when the key is missing; writes nothing.
    std::string ReadRawString(std::string_view store, std::string_view section,
                              std::string_view key, std::string_view defaultValue);
    // A missing or empty value gives the default, which is written back.
    std::string ReadString(std::string_view store, std::string_view section, std::string_view key,
                           std::string_view defaultValue);
    // A result equal to the default writes the default back.
    int ReadInteger(std::string_view store, std::string_view section, std::string_view key,
                    int defaultValue);
    double ReadFloat(std::string_view store, std::string_view section, std::string_view key,
                     double defaultValue);
    bool ReadBool(std::string_view store, std::string_view section, std::string_view key,
                  bool defaultValue);
    // Without a stored list, `defaultList` (when given) is taken and stored.
    void ReadList(std::string_view store, std::string_view section, TStringList& target,
                  const TStringList* defaultList);
    // One state per box item; items without a stored state are checked when
    // their index is in defaultIndexes.
    std::vector<bool> ReadCheckStates(int itemCount, std::string_view store,
                                      std::string_view section,
                                      const std::vector<int>& defaultIndexes);
    TFontInfo ReadFont(std::string_view store, std::string_view section);

    void SaveWindowPlacement(const TFormPlacement& form);
    // noSizeStored is set when no height was stored yet (the first show).
    TPlacementApplied LoadWindowPlacement(TFormPlacement& form, const TScreenSize& screen,
                                          bool& noSizeStored);

    static std::string ColumnSectionName(const TListViewInfo& listView);
    void SaveColumns(const TListViewInfo& listView);
    // Sets the columns' widths from the stored ones, or from the contents when
    // none are stored. True when widths were set: the shell then applies them
    // with automatic sizing off and repaints the header.
    bool LoadColumns(TListViewInfo& listView);

    static int ItemTextWidth(const TListViewInfo& listView, int itemIndex, int column);
    static void SampleColumnWidths(const TListViewInfo& listView, int column,
                                   std::vector<int>& samples);
    static int WidthFromSamples(const std::vector<int>& samples);
    static void ApplyColumnWidths(TListViewInfo& listView, std::vector<int> widths);

  private:
    void SwitchTo(std::string_view store);
    void OpenStoreFile();
    void WriteIfChanged();
    void ShowError(const std::string& path);

    std::string storeName_;
    std::string folder_;
    std::string programFolder_;
    std::string fileName_;
    TBigIniFile ini_;
    bool canWrite_ = false; // the file was read whole and may be rewritten
    bool keepCopy_ = false; // copy the file aside before its first rewrite
    // The file's bytes as last read or written, and the writes made since:
    // when another writer replaced the file meanwhile, these are put on top of
    // what it holds now instead of writing over it.
    struct TPendingWrite {
        std::string Section, Key, Value;
    };
    std::string syncedText_;
    std::vector<TPendingWrite> pending_;
};

// FloatToStr's form (up to 15 significant digits, "." as the separator, an
// exponent from 1E15 on and below 1E-4) and the reading back with "." or ",".
std::string FloatToStr(double value);
bool TryStrToFloat(std::string_view text, double& value);
