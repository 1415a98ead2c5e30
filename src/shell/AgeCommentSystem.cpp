/*
 * Puts an age column and a comment column around a list's own columns and keeps their contents in
 * an INI text held in memory. A row being added is turned into a key, the key is looked up through
 * a small cache, and the result is merged into the cells handed to the list. The edit calls go the
 * other way: they rebuild the key from the cells shown, change the INI text, update the cell and
 * flush. Options, caption texts and the bound list have to be set before SetColumns, and
 * SetColumns before rows are added, because keys and cell positions depend on the column numbers
 * it works out.
 */
#include "AgeCommentSystem.h"

#include "AnsiText.h"
#include "FileApi.h"
#include "HostFileIo.h"
#include "MessagingManagerUnit.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"

#include <algorithm>

namespace {

constexpr std::string_view kComments = "Comments";
constexpr std::string_view kAge = "Age";

// Empty for a path without a backslash, in which case the constructor makes no folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

TACSystem::TACSystem(std::string fileName) : fileName_(std::move(fileName)) {
    if (const std::optional<std::string> bytes = ReadWindowsFile(fileName_)) {
        ini_.SetText(*bytes);
    } else {
        const std::string folder = FolderOf(fileName_);
        if (!folder.empty()) win::SHCreateDirectoryEx(folder);
        WriteWindowsFileAtomically(fileName_, "");
    }
    ClearCache();
}

TACSystem::~TACSystem() {
    list_ = nullptr;
    Flush();
}

// The modified mark is cleared only after a successful write, so after a failure the next call
// tries again.
bool TACSystem::Flush() {
    if (!ini_.Modified()) return true;
    if (!WriteWindowsFileAtomically(fileName_, ini_.Text())) return false;
    ini_.ClearModified();
    return true;
}

void TACSystem::ClearCache() {
    for (ACDataItem& item : cache_)
        item = {};
    cachePosition_ = 0;
    cacheUsed_ = 0;
    written_ = false;
}

// Takes effect on the column positions only at the next SetColumns.
void TACSystem::SetOptions(bool showComments, bool showAge) {
    showComments_ = showComments;
    showAge_ = showAge;
}

void TACSystem::BindListView(TSuperListView* list) {
    list_ = list;
    ownerName_.clear();
    // A list that is its own top-level window has no owner form, so the name stays empty.
    if (list && list->window() && list->window() != list)
        ownerName_ = list->window()->objectName().toStdString();
    ClearCache();
}

void TACSystem::SetColumnTexts(std::string commentsCaption, std::string ageCaption) {
    commentsCaption_ = std::move(commentsCaption);
    ageCaption_ = std::move(ageCaption);
}

void TACSystem::SetAgeTexts(std::string oldWord, std::string newWord) {
    oldWord_ = std::move(oldWord);
    newWord_ = std::move(newWord);
}

void TACSystem::SetColumnCaptions(const std::vector<std::string>& captions) {
    std::vector<std::string> kept;
    // The limit counts positions, not kept captions: an eighth caption is dropped even when
    // earlier ones were empty.
    for (std::size_t i = 0; i < captions.size() && i < 7; ++i)
        if (!captions[i].empty()) kept.push_back(captions[i]);
    SetColumns(kept);
}

void TACSystem::SetColumns(const std::vector<std::string>& captions) {
    std::vector<std::string> all;
    ageColumn_ = -1;
    commentColumn_ = -1;
    if (showAge_) {
        all.push_back(ageCaption_);
        ageColumn_ = 0;
    }
    all.insert(all.end(), captions.begin(), captions.end());
    if (showComments_) {
        all.push_back(commentsCaption_);
        commentColumn_ = static_cast<int>(all.size()) - 1;
    }
    // The column numbers above are set even without a list, as MakeItemKey and AddItemValues use
    // them.
    if (!list_) return;
    list_->Model().SetColumns(all);
    // For example, a list 800 wide with 4 columns gives 800 / 4 - 20 = 180 for each; narrow lists
    // stop at 20.
    const int width = all.empty() ? 0 : list_->width() / static_cast<int>(all.size()) - 20;
    for (int c = 0; c < static_cast<int>(all.size()); ++c)
        list_->setColumnWidth(c, std::max(width, 20));
}

// Builds the INI key: list number 2, caption "My App" and first sub item "Disk" give
// "2.my_app.disk". Stored entries are found only through this form, so changing it orphans them.
// Rows that differ only in letter case, or in a space against an underscore, share one entry.
void TACSystem::MakeItemKey(const std::string& caption, const std::vector<std::string>& subItems,
                            std::string& key) const {
    key.clear();
    if (listNumber_ != -1) key = std::to_string(listNumber_) + ".";
    key += caption;
    // With comments shown, the sub item counts only if the comment column is number 2 or higher.
    const bool subItemAllowed = !showComments_ || 0 < commentColumn_ - 1;
    if (!subItems.empty() && !subItems[0].empty() && subItemAllowed) key += "." + subItems[0];
    key = AnsiLowerCase(Trim(StripControlChars(key, false)));
    // These characters have a meaning in INI syntax or would be ambiguous in a key name.
    for (char& c : key)
        if (c == ' ' || c == '=' || c == '[' || c == ']') c = '_';
}

// The cache is a ring: once its slots are full, the oldest entry is overwritten. Any write since
// it was filled empties it whole, so an outdated comment or age is not returned.
void TACSystem::ReadItemData(const std::string& key, bool& isNew, std::string& comment) {
    if (written_) {
        ClearCache();
    } else {
        for (int i = 0; i < cacheUsed_; ++i)
            if (cache_[static_cast<std::size_t>(i)].Key == key) {
                isNew = cache_[static_cast<std::size_t>(i)].New;
                comment = cache_[static_cast<std::size_t>(i)].Comment;
                return;
            }
    }
    comment = showComments_ ? ini_.ReadString(kComments, key, "") : "";
    // A row is new as long as the Age section has no entry for it, so rows never met before start
    // as new.
    isNew = showAge_ && !ini_.ValueExists(kAge, key);
    cache_[static_cast<std::size_t>(cachePosition_)] = {comment, isNew, key};
    cacheUsed_ = std::max(cacheUsed_, cachePosition_ + 1);
    cachePosition_ = (cachePosition_ + 1) % kCacheSize;
}

void TACSystem::WriteComment(const std::string& key, std::string_view text) {
    ini_.WriteString(kComments, key, text);
    written_ = true;
}

// New is stored as the absence of an entry, matching the test in ReadItemData.
void TACSystem::WriteAge(const std::string& key, bool isNew) {
    if (isNew)
        ini_.DeleteKey(kAge, key);
    else
        ini_.WriteString(kAge, key, "1");
    written_ = true;
}

void TACSystem::AddItemValues(const std::string& caption, std::vector<std::string> subItems,
                              void* data) {
    std::string key;
    // The key has to be made before the age and comment cells shift the sub items.
    MakeItemKey(caption, subItems, key);
    bool isNew = false;
    std::string comment;
    ReadItemData(key, isNew, comment);
    std::string shown = caption;
    if (showAge_) {
        shown = isNew ? newWord_ : oldWord_;
        subItems.insert(subItems.begin(), caption);
    }
    // Sub item n is shown in column n + 1, hence the - 1. With columns Age, Name, Path, Comments
    // the comment column is 3: the sub items become name, path, and the comment goes in at index
    // 2. Short rows are padded up to there first.
    if (showComments_ && commentColumn_ > 0) {
        const std::size_t at = static_cast<std::size_t>(commentColumn_ - 1);
        if (subItems.size() < at) subItems.resize(at);
        subItems.insert(subItems.begin() + static_cast<std::ptrdiff_t>(at), comment);
    }
    if (list_) list_->AddItemValues(std::move(shown), std::move(subItems), data);
}

void TACSystem::AddItem(const std::string& caption, const TStringList* subItems, void* data) {
    std::vector<std::string> texts;
    if (subItems)
        for (int i = 0; i < subItems->Count(); ++i)
            texts.push_back((*subItems)[i]);
    AddItemValues(caption, std::move(texts), data);
}

bool TACSystem::ValidRow(int row) {
    if (!list_) return false;
    // Flushed first so that the row is checked against the list's up-to-date count.
    list_->FlushAll();
    return row >= 0 && row < list_->Model().Count();
}

// Own column 0 is the first value after the caption. With Age, Name, Path, Comments, own column 0
// gives 0 + 1 = 1, the path; own column 1 would give 2, the comment's place, and moves on to 3.
int TACSystem::SubItemOf(int ownColumn) const {
    if (ownColumn < 0) return -1;
    int s = ownColumn + (showAge_ ? 1 : 0);
    if (showComments_ && commentColumn_ > 0 && s >= commentColumn_ - 1) ++s;
    return s;
}

std::string TACSystem::GetItemCaption(int row) {
    if (!ValidRow(row)) return {};
    return list_->Model().Row(row).Text(showAge_ ? 1 : 0);
}

void TACSystem::SetItemCaption(int row, std::string text) {
    if (ValidRow(row)) list_->Model().SetText(row, showAge_ ? 1 : 0, std::move(text));
}

std::string TACSystem::GetSubItem(int row, int ownColumn) {
    const int s = SubItemOf(ownColumn);
    if (!ValidRow(row) || s < 0) return {};
    return list_->Model().Row(row).Text(s + 1);
}

void TACSystem::SetSubItem(int row, int ownColumn, std::string text) {
    const int s = SubItemOf(ownColumn);
    if (ValidRow(row) && s >= 0) list_->Model().SetText(row, s + 1, std::move(text));
}

std::string TACSystem::GetAgeText(int row) {
    if (!ValidRow(row) || !showAge_) return {};
    return list_->Model().Row(row).Text(0);
}

bool TACSystem::IsNewItem(int row) {
    // Judged by the word shown, so rows filled before a SetAgeTexts call are compared with the
    // later word.
    return showAge_ && ValidRow(row) && AnsiSameText(GetAgeText(row), newWord_);
}

std::string TACSystem::GetComment(int row) {
    if (!ValidRow(row) || !showComments_ || commentColumn_ < 1) return {};
    return list_->Model().Row(row).Text(commentColumn_);
}

void TACSystem::RowKey(int row, std::string& key) {
    key.clear();
    if (!ValidRow(row)) return;
    const std::string caption = GetItemCaption(row);
    const std::string first = GetSubItem(row, 0);
    // An empty first sub item adds nothing to the key, so a row without one gets the same key as
    // when it was added.
    MakeItemKey(caption, {first}, key);
}

void TACSystem::EditComment(int row) {
    if (!showComments_ || commentColumn_ < 1 || !ValidRow(row)) return;
    const std::optional<std::string> text =
        MessageBoxes().AskText(list_->window(), prompt_, GetComment(row));
    // No text means no change, while an empty text is stored as the comment.
    if (!text) return;
    std::string key;
    RowKey(row, key);
    WriteComment(key, *text);
    list_->Model().SetText(row, commentColumn_, *text);
    Flush();
}

void TACSystem::MarkItemAge(int row, bool isNew) {
    if (!showAge_ || !ValidRow(row)) return;
    std::string key;
    RowKey(row, key);
    WriteAge(key, isNew);
    list_->Model().SetText(row, 0, isNew ? newWord_ : oldWord_);
    Flush();
}
