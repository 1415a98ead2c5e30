/*
 * Keeps program settings in INI-style store files, with one store open at a time in ini_. The
 * typed readers and writers go through ReadRawString and WriteString, which switch to the named
 * store first. Changes stay in memory, and in pending_ as a list to replay, until a change of
 * store, Flush or the destructor leads to WriteIfChanged. Many readers write their default back,
 * so a read can change a store. Window placement, fonts and list columns are built on the same
 * stores, and the column code also computes widths when none are stored.
 */
#include "SettingsManagerUnit.h"

#include "AnsiText.h"
#include "FileCopyAside.h"
#include "FileToolsUnit.h"
#include "MessagePump.h"
#include "StringToolsUnit.h"
#include "UserMessageHook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Bounds the columns that are loaded, measured and applied; columns past the 51st keep the width
// they have.
constexpr int kMaxColumns = 51;
// One slot for the caption and 100 for items. The sampling code does not check this bound: a long
// list takes 31 + 30 + 21 = 82 items and a short one fewer than 99, so raise it before sampling
// more.
constexpr int kSampleCount = 101;

bool HasExtension(std::string_view path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('\\');
    // The dot must come after the last backslash, so "C:\a.b\file" has no extension.
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

std::string FolderPart(std::string_view path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// Halves go to the even neighbour.
int RoundHalfEven(double value) {
    // Follows the current rounding mode, which is half to even unless changed: 62.5 gives 62 and
    // 63.5 gives 64.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

// --- Real numbers ---------------------------------------------------------

std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Catches negative zero as well, which would otherwise keep its sign.
    if (value == 0) return "0";
    char buffer[64];
    // One digit before the point and 14 after it give 15 significant digits. 1234.5 becomes
    // "1.23450000000000e+03", which the code below takes apart into the digits 12345 and the
    // exponent 3.
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    // buffer: [-]d.dddddddddddddde[+-]XX
    std::string_view text(buffer);
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string result = negative ? "-" : "";
    // Very large and very small numbers keep an exponent: 1e15 gives "1E15" and 0.00001 gives
    // "1E-5".
    if (exponent >= 15 || exponent < -4) {
        result += digits[0];
        if (digits.size() > 1) result += "." + digits.substr(1);
        result += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
        // For 0.00012 the exponent is -4, so three zeros go between the point and the digits 12.
        result += "0." + std::string(-exponent - 1, '0') + digits;
    } else {
        // The exponent plus one is the number of digits before the point. 1234.5 has four, giving
        // "1234" and "5"; 1200 has only the digits 12 left and is filled up with two zeros.
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            result += digits + std::string(whole - digits.size(), '0');
        } else {
            result += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return result;
}

bool TryStrToFloat(std::string_view text, double& value) {
    std::string normal(TrimView(text));
    if (normal.empty()) return false;
    // Either decimal sign is accepted, so "1,5" reads as 1.5. Grouped digits are not: "1,234.5"
    // turns into two points and fails below.
    std::replace(normal.begin(), normal.end(), ',', '.');
    const char* first = normal.data();
    const char* last = normal.data() + normal.size();
    // from_chars takes no leading plus sign, so it is stepped over.
    if (*first == '+') ++first;
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // The whole text must be used up, and "inf" or "nan", which from_chars accepts, are refused.
    // The caller's value changes only on success.
    if (error != std::errc() || end != last || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// --- Life -------------------------------------------------------------------

TSettingsManager::TSettingsManager(std::string_view folder, std::string_view programFolder)
    : folder_(folder.empty() ? std::string(programFolder) : std::string(folder)),
      programFolder_(programFolder) {
    // File names are appended directly, so a folder needs its backslash. An empty folder stays
    // empty, as a lone backslash would mean the root.
    if (!folder_.empty()) folder_ = WithTrailingBackslash(folder_);
    if (!programFolder_.empty()) programFolder_ = WithTrailingBackslash(programFolder_);
}

TSettingsManager::~TSettingsManager() {
    try {
        // The last chance to save what is still in memory; an exception must not leave a
        // destructor.
        Flush();
    } catch (...) {
    }
}

void TSettingsManager::Flush() {
    if (!storeName_.empty()) {
        try {
            WriteIfChanged();
        } catch (...) {
        }
    }
    for (int i = 0; i < 3; ++i)
        win::ProcessMessages();
}

void TSettingsManager::SelectStore(std::string_view name) {
    try {
        // Opens the store even when it is the current one, so pending changes are written and the
        // file is read again. Setting the name first does not redirect those changes, because
        // WriteIfChanged goes by fileName_.
        storeName_ = std::string(name);
        OpenStoreFile();
    } catch (...) {
    }
}

void TSettingsManager::SwitchTo(std::string_view store) {
    // Staying on the same store avoids a write and a fresh read for each single setting.
    if (!TextEquals(storeName_, store)) SelectStore(store);
}

void TSettingsManager::ShowError(const std::string& path) {
    ShowUserMessage("Internal error SM01 \"" + path + "\"");
}

void TSettingsManager::WriteIfChanged() {
    if (!ini_.Modified() || !canWrite_ || fileName_.empty()) return;
    if (SafeFileExists(fileName_)) {
        // Another manager of the file, or another run of the program, may have
        // rewritten it since it was read: keep what it wrote.
        const std::string current = LoadTextFromFile(fileName_, -1);
        // No text from a file that has a size means that the read failed. Nothing is cleared, so a
        // later call tries again.
        if (current.empty() && FileSizeOf(fileName_) != 0) return; // unreadable for now
        // The text differs from what was last read or written here, so the pending writes are
        // replayed on the newer text. If this object set B=2 while another writer changed A from 1
        // to 5, the result holds A=5 and B=2. For a key changed by both, the pending value wins.
        if (current != syncedText_) {
            TBigIniFile merged;
            merged.SetText(current);
            for (const TPendingWrite& write : pending_)
                merged.WriteString(write.Section, write.Key, write.Value);
            if (merged.HadStrayLines()) keepCopy_ = true;
            ini_ = std::move(merged);
            syncedText_ = current;
            // The newer file already held every pending value, so there is nothing left to write.
            if (!ini_.Modified()) {
                pending_.clear();
                return;
            }
        }
    }
    if (keepCopy_) {
        // The file held lines that a rewrite drops: keep it as it was.
        if (KeepCopyOfFile(fileName_).empty()) return;
        keepCopy_ = false;
    }
    std::string text = ini_.Text();
    // The state below is cleared only after a successful save, so a failed one keeps the changes
    // and the replay list.
    if (!SaveTextToFile(fileName_, text)) return;
    ini_.ClearModified();
    syncedText_ = std::move(text);
    pending_.clear();
}

void TSettingsManager::OpenStoreFile() {
    if (folder_.empty()) folder_ = programFolder_;
    std::string file;
    // A store name that is a full path also moves folder_, so later plain names are looked up
    // beside it.
    if (storeName_.find(":\\") != std::string::npos) {
        folder_ = FolderPart(storeName_);
        file = storeName_;
    } else {
        file = folder_ + storeName_;
    }
    // A plain name such as "Windows" becomes "Windows.dat"; a name with its own extension keeps
    // it.
    if (!HasExtension(file)) file += ".dat";

    const std::string fileFolder = FolderPart(file);
    if (!SafeDirExists(fileFolder)) {
        if (IsWritablePath(fileFolder, false))
            CreateFolderPath(fileFolder);
        else
            ShowError(fileFolder);
    }
    // A new store begins as an empty file, which the write permission test further down needs to
    // find.
    if (!SafeFileExists(file)) {
        if (IsWritablePath(file, false))
            SaveTextToFile(file, "");
        else
            ShowError(file);
    }

    win::ProcessMessages();
    // Must run while fileName_ and ini_ still belong to the previous store. After the next step
    // the old store's values would go into the new file.
    WriteIfChanged();

    fileName_ = file;
    const std::string text = LoadTextFromFile(file, -1);
    ini_.SetText(text);
    // The text just read becomes the base for spotting changes by others, and the replay list
    // starts empty with it.
    syncedText_ = text;
    pending_.clear();
    // A file that exists but could not be read is never overwritten.
    canWrite_ = SafeFileExists(file) && (!text.empty() || FileSizeOf(file) == 0);
    keepCopy_ = ini_.HadStrayLines();
}

// --- Typed access -------------------------------------------------------------

void TSettingsManager::WriteString(std::string_view store, std::string_view section,
                                   std::string_view key, std::string_view value) {
    try {
        SwitchTo(store);
        std::string before;
        // Writing the value that is already there leaves the store unmodified, so repeated saves
        // cause no file write. The comparison is exact, so a change of case alone counts as a
        // change.
        if (ini_.ReadValue(section, key, before) && before == value) return;
        ini_.WriteString(section, key, value);
        // One entry per key is enough, since only its last value matters in a replay. Section and
        // key are matched without regard to case.
        const auto same = std::find_if(pending_.begin(), pending_.end(), [&](const auto& write) {
            return SameText(write.Section, section) && SameText(write.Key, key);
        });
        if (same != pending_.end())
            same->Value = std::string(value);
        else
            pending_.push_back({std::string(section), std::string(key), std::string(value)});
    } catch (...) {
    }
}

void TSettingsManager::WriteBool(std::string_view store, std::string_view section,
                                 std::string_view key, bool value) {
    WriteString(store, section, key, value ? "True" : "False");
}

void TSettingsManager::WriteInteger(std::string_view store, std::string_view section,
                                    std::string_view key, int value) {
    WriteString(store, section, key, std::to_string(value));
}

void TSettingsManager::WriteFloat(std::string_view store, std::string_view section,
                                  std::string_view key, double value) {
    WriteString(store, section, key, FloatToStr(value));
}

void TSettingsManager::WriteList(std::string_view store, std::string_view section,
                                 const TStringList& strings) {
    std::string data;
    // The separator follows each item, the last one included, and ReadList depends on that: it
    // drops text after the last separator. An empty list gives empty data, which ReadList takes as
    // not stored.
    for (const std::string& item : strings) {
        data += item;
        data += kListSeparator;
    }
    WriteString(store, section, "Data", data);
}

void TSettingsManager::WriteCheckStates(std::string_view store, std::string_view section,
                                        const std::vector<bool>& checked) {
    std::string data;
    // Each state takes one character and a separator, the fixed step by which ReadCheckStates
    // walks the text.
    for (bool state : checked) {
        data += state ? '1' : '0';
        data += kListSeparator;
    }
    WriteString(store, section, "Data", data);
}

std::string TSettingsManager::ReadRawString(std::string_view store, std::string_view section,
                                            std::string_view key, std::string_view defaultValue) {
    try {
        SwitchTo(store);
        // Unlike the typed readers, this writes no default back. After an exception the result is
        // empty and not the default.
        return ini_.ReadString(section, key, defaultValue);
    } catch (...) {
        return {};
    }
}

std::string TSettingsManager::ReadString(std::string_view store, std::string_view section,
                                         std::string_view key, std::string_view defaultValue) {
    std::string value = ReadRawString(store, section, key, {});
    // A stored empty text counts as missing, so the default is returned and stored in its place.
    if (!value.empty()) return value;
    WriteString(store, section, key, defaultValue);
    return std::string(defaultValue);
}

int TSettingsManager::ReadInteger(std::string_view store, std::string_view section,
                                  std::string_view key, int defaultValue) {
    int value = defaultValue;
    // Missing text and text that is no number both end here. The default is set again so that the
    // result does not depend on what a failed parse leaves behind.
    if (!TryParseIniInteger(ReadRawString(store, section, key, {}), value)) value = defaultValue;
    // Puts the default into the file where it was missing or unreadable. When the same text is
    // already there, WriteString changes nothing.
    if (value == defaultValue) WriteInteger(store, section, key, defaultValue);
    return value;
}

double TSettingsManager::ReadFloat(std::string_view store, std::string_view section,
                                   std::string_view key, double defaultValue) {
    double value = defaultValue;
    // Handles missing and malformed text as ReadInteger does, and stores the default in the same
    // way.
    if (!TryStrToFloat(ReadRawString(store, section, key, {}), value)) value = defaultValue;
    if (value == defaultValue) WriteFloat(store, section, key, defaultValue);
    return value;
}

bool TSettingsManager::ReadBool(std::string_view store, std::string_view section,
                                std::string_view key, bool defaultValue) {
    const std::string text = ReadRawString(store, section, key, defaultValue ? "True" : "False");
    // Only "True", in any case, is true. Other texts such as "1" are false, and with a default of
    // false they are then replaced by "False".
    const bool value = SameText(text, "True");
    if (value == defaultValue) WriteBool(store, section, key, defaultValue);
    return value;
}

void TSettingsManager::ReadList(std::string_view store, std::string_view section,
                                TStringList& target, const TStringList* defaultList) {
    // Cleared before the default list is read, so the two must not be the same object.
    target.Clear();
    const std::string data = ReadRawString(store, section, "Data", {});
    // Without a default list, missing data simply leaves the target empty and nothing is written.
    if (!data.empty() || !defaultList) {
        std::size_t start = 0;
        for (std::size_t at = data.find(kListSeparator); at != std::string::npos;
             at = data.find(kListSeparator, start)) {
            target.Add(data.substr(start, at - start));
            start = at + kListSeparator.size();
        }
        return;
    }
    target.AddStrings(*defaultList);
    WriteList(store, section, *defaultList);
}

std::vector<bool> TSettingsManager::ReadCheckStates(int itemCount, std::string_view store,
                                                    std::string_view section,
                                                    const std::vector<int>& defaultIndexes) {
    const std::string data = ReadString(store, section, "Data", {});
    std::vector<bool> checked;
    std::size_t at = 0;
    for (int i = 0; i < itemCount; ++i) {
        // Items past the end of the stored text take their state from the default indexes. With
        // two states stored, three items and a default index of 2, the third item comes out
        // checked.
        if (at < data.size()) {
            checked.push_back(data[at] == '1');
            at += 1 + kListSeparator.size();
        } else {
            checked.push_back(std::find(defaultIndexes.begin(), defaultIndexes.end(), i) !=
                              defaultIndexes.end());
        }
    }
    return checked;
}

TFontInfo TSettingsManager::ReadFont(std::string_view store, std::string_view section) {
    TFontInfo font;
    try {
        SwitchTo(store);
        // The values a new TFontInfo starts with serve as defaults, and nothing is written back.
        font.Name = ini_.ReadString(section, "Name", font.Name);
        font.CharSet = ini_.ReadInteger(section, "CharSet", font.CharSet);
        font.Color = ini_.ReadInteger(section, "Color", font.Color);
        font.Size = ini_.ReadInteger(section, "Size", font.Size);
        font.Style = ini_.ReadInteger(section, "Style", font.Style);
        // A symbol font makes every caption unreadable.
        if (SameText(font.Name, "Marlett")) font.Name = "MS Sans Serif";
    } catch (...) {
    }
    return font;
}

// --- Windows ------------------------------------------------------------------

void TSettingsManager::SaveWindowPlacement(const TFormPlacement& form) {
    // A window placed far to the left of the screen or with almost no size is not recorded, so the
    // last usable placement stays stored.
    if (form.Left < -999 || form.Height <= 9 || form.Width <= 9) return;
    SelectStore("Windows");
    if (form.Maximized) {
        // Only the flag is stored, which leaves the earlier normal size and position in place.
        WriteBool("Windows", form.Name, "Max", true);
        return;
    }
    WriteInteger("Windows", form.Name, "Height", form.Height);
    WriteInteger("Windows", form.Name, "Width", form.Width);
    WriteInteger("Windows", form.Name, "Left", form.Left);
    WriteInteger("Windows", form.Name, "Top", form.Top);
    WriteBool("Windows", form.Name, "Max", false);
}

TPlacementApplied TSettingsManager::LoadWindowPlacement(TFormPlacement& form,
                                                        const TScreenSize& screen,
                                                        bool& noSizeStored) {
    // A Left of -1000 opts the window out; noSizeStored is then left as the caller set it.
    if (form.Left == -1000) return TPlacementApplied::None;
    SelectStore("Windows");
    // -100 stands for "not stored". ReadInteger writes it to the file on the first load, but
    // reading it back means the same, so the fallbacks below still apply.
    int height = ReadInteger("Windows", form.Name, "Height", -100);
    int width = ReadInteger("Windows", form.Name, "Width", -100);
    int left = ReadInteger("Windows", form.Name, "Left", -100);
    int top = ReadInteger("Windows", form.Name, "Top", -100);
    const bool maximized = ReadBool("Windows", form.Name, "Max", false);
    // Taken before the fallbacks below replace the missing height.
    noSizeStored = height < 0;

    // A missing position of -100 fails this test too and gets the window centred by its present
    // size: 400 by 300 on a 1024 by 768 screen gives left 312 and top 234.
    if (top < -10 || top > screen.Height + 10 || left < -10 || left > screen.Width + 10) {
        top = screen.Height / 2 - form.Height / 2;
        left = screen.Width / 2 - form.Width / 2;
    }
    // These border styles take only the position; size and maximized state stay untouched.
    if (form.BorderStyle == TFormBorderStyle::bsNone ||
        form.BorderStyle == TFormBorderStyle::bsToolWindow) {
        form.Left = left;
        form.Top = top;
        return TPlacementApplied::PositionOnly;
    }
    if (form.BorderStyle == TFormBorderStyle::bsSizeToolWin && height < 20) {
        width = 380;
        height = 320;
    }
    // Missing or tiny sizes depend on the screen: 1024 by 768 gives 640 by 400, and 640 by 480
    // gives 380 by 320.
    if (height < 20) height = screen.Height < 600 ? 320 : 400;
    if (width < 20) width = screen.Width < 800 ? 380 : 640;

    if (maximized) {
        form.Maximized = true;
        form.Left = 0;
        form.Top = 0;
        form.Width = screen.Width;
        form.Height = screen.Height;
    } else {
        form.Maximized = false;
        form.Height = height;
        form.Width = width;
        form.Left = left;
        form.Top = top;
    }
    return TPlacementApplied::Full;
}

// --- Columns ------------------------------------------------------------------

std::string TSettingsManager::ColumnSectionName(const TListViewInfo& listView) {
    // The column count is part of the name, so a list that gains or loses a column does not pick
    // up widths meant for another set. Three columns of "List" on the form "Main", tab 1, give
    // "3:Main.List:1".
    std::string name = std::to_string(listView.Columns.size()) + ":";
    if (!listView.FormName.empty()) name += listView.FormName + ".";
    name += listView.Name;
    if (listView.TabIndex >= 0) name += ":" + std::to_string(listView.TabIndex);
    return name;
}

void TSettingsManager::SaveColumns(const TListViewInfo& listView) {
    if (listView.Columns.empty()) return;
    SelectStore("Columns");
    const std::string section = ColumnSectionName(listView);
    for (std::size_t i = 0; i < listView.Columns.size(); ++i)
        WriteInteger("Columns", section, std::to_string(i), listView.Columns[i].Width);
}

bool TSettingsManager::LoadColumns(TListViewInfo& listView) {
    // False also means that nothing was changed, as when the stored widths already match.
    if (listView.Columns.empty() || !listView.HasOwner || !listView.HasParent) return false;
    try {
        SelectStore("Columns");
        const std::string section = ColumnSectionName(listView);
        const int count = std::min<int>(static_cast<int>(listView.Columns.size()), kMaxColumns);
        std::vector<int> stored;
        bool missing = false;
        int differing = 0;
        for (int i = 0; i < count; ++i) {
            // Read straight from ini_, so a missing width does not get a default written to the
            // store.
            const int width = ini_.ReadInteger(section, std::to_string(i), -1);
            // One missing width discards the whole stored set, and all widths are then computed,
            // not mixed with stored ones.
            if (width == -1) {
                missing = true;
                break;
            }
            stored.push_back(width);
            if (listView.Columns[i].Width != width) ++differing;
        }
        if (!missing) {
            if (differing == 0) return false;
            for (int i = 0; i < count; ++i)
                listView.Columns[i].Width = stored[i];
            return true;
        }
        if (listView.Columns.size() == 1) {
            listView.Columns[0].Width = listView.Width - 30;
            return true;
        }
        std::vector<int> widths(kMaxColumns, 0);
        std::vector<int> samples;
        for (int i = 0; i < count; ++i) {
            SampleColumnWidths(listView, i, samples);
            widths[i] = WidthFromSamples(samples);
        }
        // The first column also has to hold the check box. Its room is taken from the first item's
        // left edge, or is 20 for an empty list.
        if (listView.CheckBoxes) widths[0] += listView.ItemCount == 0 ? 20 : listView.FirstItemLeft;
        ApplyColumnWidths(listView, widths);
        return true;
    } catch (...) {
        return false;
    }
}

int TSettingsManager::ItemTextWidth(const TListViewInfo& listView, int itemIndex, int column) {
    // Without a text source the width is 0, which the averaging does not count.
    if (!listView.ItemText) return 0;
    return TextWidthOf(listView.Canvas, listView.ItemText(itemIndex, column));
}

void TSettingsManager::SampleColumnWidths(const TListViewInfo& listView, int column,
                                          std::vector<int>& samples) {
    // Slots that are not filled stay 0 and drop out of the average. Slot 0 is kept for the
    // caption.
    samples.assign(kSampleCount, 0);
    const std::string& caption = listView.Columns[column].Caption;
    samples[0] = TextWidthOf(listView.Canvas, caption);
    const int n = listView.ItemCount;
    int next = 1;
    auto take = [&](int item) { samples[next++] = ItemTextWidth(listView, item, column); };
    if (n == 0) {
        // With neither items nor a caption the column gets an equal share: four columns in a width
        // of 600 give 150 - 20 = 130.
        if (TrimView(caption).empty())
            samples[0] = listView.Width / static_cast<int>(listView.Columns.size()) - 20;
    } else if (n < 99) {
        for (int item = 0; item < n - 1; ++item)
            take(item);
    } else {
        // A long list is sampled at its start, its end and up to its middle. For 200 items these
        // are 0 to 30, 170 to 199 and 80 to 100, so the cost does not grow with the list.
        for (int item = 0; item <= 30; ++item)
            take(item);
        for (int item = n - 30; item < n; ++item)
            take(item);
        for (int item = n / 2 - 20; item <= n / 2 && item < n; ++item)
            take(item);
    }
}

int TSettingsManager::WidthFromSamples(const std::vector<int>& samples) {
    std::vector<double> entries(samples.begin(), samples.end());
    auto meanOf = [&entries] {
        double sum = 0;
        int above = 0;
        for (double entry : entries) {
            sum += entry;
            if (entry > 0) ++above;
        }
        return sum / (above == 0 ? 1 : above);
    };
    // Kept aside because the filter below may set the caption's entry to 0, while the column must
    // still be wide enough for it.
    const double caption = entries.empty() ? 0 : entries[0];
    const double mean = meanOf();
    // Entries more than a quarter away from the mean are dropped. For 90, 100, 100 and 150 the
    // mean is 110 and the band 82.5 to 137.5, so 150 goes; the rest average 96.7, and with 20 of
    // padding the width is 117.
    for (double& entry : entries)
        if (entry > 1.25 * mean || entry < 0.75 * mean) entry = 0;
    double m = meanOf();
    if (m < 60) m = 60;
    if (m < caption) m = caption;
    const double padding = std::min(m * 0.5, 20.0);
    return RoundHalfEven(m + padding);
}

void TSettingsManager::ApplyColumnWidths(TListViewInfo& listView, std::vector<int> widths) {
    // Brings the vector to the full bound, so the loop at the end can index it for each column it
    // visits.
    widths.resize(kMaxColumns, 0);
    int sum = 0;
    for (int width : widths)
        sum += width;
    const int columns = static_cast<int>(listView.Columns.size());
    if (sum < listView.Width && columns > 0) {
        // Spare room beyond a reserve of 30 is shared out equally: a width of 600 with columns
        // adding up to 390 gives three columns 60 more each. A share of 4 or less is not worth
        // applying.
        const int extra = (listView.Width - sum - 30) / columns;
        if (extra > 4)
            for (int& width : widths)
                width += extra;
    }
    for (int i = 0; i < columns && i < kMaxColumns; ++i)
        if (std::abs(listView.Columns[i].Width - widths[i]) > 5)
            listView.Columns[i].Width = widths[i];
}
