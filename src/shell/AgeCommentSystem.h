#pragma once
// The Age and Comments columns of a manager window's list: whether the user
// has seen a row ("old") and a free comment per row, kept in a small INI-form
// file per window under a key made from the row's own values, so that they
// come back when the list is filled again. The file is rewritten whole
// through a temporary file, never in place. GUI thread only.
#include "BigIni.h"
#include "StringList.h"

#include <QPointer>

#include <array>
#include <string>
#include <string_view>
#include <vector>

class TSuperListView;

struct ACDataItem {
    std::string Comment;
    bool New = false;
    std::string Key;
};

class TACSystem {
  public:
    static constexpr int kCacheSize = 101;

    // The store's Windows path; the file and its folders are made when
    // missing.
    explicit TACSystem(std::string fileName);
    // Writes what is not written yet.
    ~TACSystem();
    TACSystem(const TACSystem&) = delete;
    TACSystem& operator=(const TACSystem&) = delete;

    const std::string& FileName() const { return fileName_; }
    // False when the file could not be written.
    bool Flush();
    void ClearCache();
    void SetOptions(bool showComments, bool showAge);
    bool ShowComments() const { return showComments_; }
    bool ShowAge() const { return showAge_; }
    void BindListView(TSuperListView* list);
    const std::string& OwnerFormName() const { return ownerName_; }
    void SetColumnTexts(std::string commentsCaption, std::string ageCaption);
    void SetAgeTexts(std::string oldWord, std::string newWord);
    void SetCommentPrompt(std::string text) { prompt_ = std::move(text); }
    void SetListNumber(int number) { listNumber_ = number; }

    // Up to seven captions, empty ones skipped.
    void SetColumnCaptions(const std::vector<std::string>& captions);
    void SetColumns(const std::vector<std::string>& captions);

    void AddItem(const std::string& caption, const TStringList* subItems, void* data);
    void AddItemValues(const std::string& caption, std::vector<std::string> subItems, void* data);

    // A row's own values, the added columns skipped; empty outside the list.
    std::string GetItemCaption(int row);
    void SetItemCaption(int row, std::string text);
    std::string GetSubItem(int row, int ownColumn);
    void SetSubItem(int row, int ownColumn, std::string text);
    std::string GetAgeText(int row);
    bool IsNewItem(int row);
    std::string GetComment(int row);

    int AgeColumn() const { return ageColumn_; }
    int CommentColumn() const { return commentColumn_; }

    // The user's actions; each writes the file.
    void EditComment(int row);
    void MarkItemAge(int row, bool isNew);

    void WriteComment(const std::string& key, std::string_view text);
    void WriteAge(const std::string& key, bool isNew);
    void ReadItemData(const std::string& key, bool& isNew, std::string& comment);
    void RowKey(int row, std::string& key);
    void MakeItemKey(const std::string& caption, const std::vector<std::string>& subItems,
                     std::string& key) const;

  private:
    bool ValidRow(int row);
    // The list's sub item that holds the own column; -1 for none.
    int SubItemOf(int ownColumn) const;

    std::string fileName_;
    TBigIniFile ini_;
    bool showComments_ = false;
    bool showAge_ = false;
    std::string commentsCaption_ = "Comments";
    std::string ageCaption_ = "Age";
    QPointer<TSuperListView> list_;
    std::string ownerName_;
    int listNumber_ = -1;
    int commentColumn_ = -1;
    int ageColumn_ = -1;
    std::string oldWord_ = "old";
    std::string newWord_ = "new";
    std::string prompt_;
    int cachePosition_ = 0;
    bool written_ = false; // a write since the cache was filled
    std::array<ACDataItem, kCacheSize> cache_;
    int cacheUsed_ = 0;
};
