#pragma once
// What the custom fix window of the results computes and does, without the
// window: it walks through result nodes one by one and fixes each
// automatically or with a given text, removes it with a backup, or puts it
// on the ignore list. Nodes are held by ids; the tree is followed through
// the results' observer list, so a node deleted meanwhile (Remove from list,
// a run) is dropped, and a cleared tree (a new scan) empties the walk and
// tells the owner to close the window.
//
// Threads: GUI thread only.
#include "BackupTool.h"
#include "CleanerResults.h"
#include "ResultsObserverList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The choices by their action mode.
enum TCustomFixChoice : int {
    cfcAutomatic = 0,
    cfcManual = 1,
    cfcDelete = 2,
    cfcIgnore = 3,
};

// What the window shows for the current node.
struct TCustomFixNodesView {
    bool HasNode = false;
    bool PrevEnabled = false, NextEnabled = false, PrevNextVisible = false;
    // edtErrorDesc, edtRegistryData, edtCurKey, edtCurFileReference.
    std::string ErrorDescription, RegistryData, Key, FileReference;
    bool KeyBrowsable = false, ReferenceBrowsable = false;
    // rdAutofix, rdManualFix and memManualFix are enabled.
    bool Fixable = false;
    std::string ManualText; // what memManualFix shows
    int Choice = cfcDelete;
    std::string StatusText;
};

class TCustomFixNodes : private TResultsObserver {
  public:
    using TNodeId = std::uint64_t;

    // `ignoreList` is the registry ignore list the scans read (may be null:
    // then ignoring fails). Joins `observers` until destroyed.
    TCustomFixNodes(TCleanerResults& results, TResultsObserverList& observers,
                    TIgnoreListHandler* ignoreList, const TTextLookup& translator = {});
    ~TCustomFixNodes() override;
    TCustomFixNodes(const TCustomFixNodes&) = delete;
    TCustomFixNodes& operator=(const TCustomFixNodes&) = delete;

    // Called when the window should close: every node handled or gone, or
    // the tree cleared. It may come while the tree is changing: the owner
    // hides the window then and touches the tree no more.
    void SetOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // A problem or entry node (others are refused: 0). A node already in the
    // walk keeps its place.
    TNodeId AddNode(TResultNode* node);
    // The results window's hand-over: each selected problem or entry node,
    // and every problem node below a selected top group or category, in tree
    // order.
    void AddSelectedNodes();

    // The window is shown: the walk starts at the first node, no backup set,
    // counters 0. Hidden: the walk is emptied and the backup set closed.
    void Start();
    void Hide();

    int Count() const { return static_cast<int>(nodes_.size()); }
    int Current() const { return current_; }
    // The current node; null when there is none.
    TResultNode* CurrentNode() const;
    TNodeId CurrentId() const;
    bool SourceCleared() const { return cleared_; }

    // The window's controls.
    void SetChoice(int choice) { choice_ = choice; }
    // An edit of memManualFix by the user; checks "manually".
    void SetManualText(const std::string& text);
    TCustomFixNodesView Refresh();

    void Prev();
    void Next();
    // Applies the checked choice to the current node; true when the action
    // succeeded (the node has then left the tree and the walk).
    bool Apply(TResultsRunHost& host);
    // Where BrowseBtn1 opens the registry editor; empty when nowhere.
    std::string RegistryEditorKey() const;

    int FixedCount() const { return fixed_; }
    int DeletedCount() const { return deleted_; }
    int IgnoredCount() const { return ignored_; }

  private:
    struct TEntry {
        TNodeId Id;
        TResultNode* Node;
    };
    void BeginReset() override;
    void BeginRemove(const TResultNode* parent, int first, int last) override;
    void Drop(std::size_t index);
    void Close();

    TCleanerResults& results_;
    TResultsObserverList& observers_;
    TIgnoreListHandler* ignoreList_;
    TCleanerTexts texts_;
    std::function<void()> onClose_;
    std::vector<TEntry> nodes_;
    TNodeId nextId_ = 1;
    int current_ = 0;
    int choice_ = -1; // none checked yet
    std::string manualText_;
    bool manualEdited_ = false;
    std::unique_ptr<TBackupTool> tool_;
    int fixed_ = 0, deleted_ = 0, ignored_ = 0;
    bool cleared_ = false;
    bool applying_ = false;
};
