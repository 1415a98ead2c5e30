#pragma once
// What the cleaner's results window shows and does, without the window: the
// four-level tree (top group, category, problem, entry), the counts of its
// top groups, the detail texts of a node, and the Remove and Fix runs over
// the backup engine. The window holds one TCleanerResults and mirrors the
// tree through a TResultsObserver.
//
// Threads: GUI thread only (the scan's groups arrive there through the
// scanner's Synchronize).
#include "BackupTool.h"
#include "CleanerTexts.h"
#include "IgnoreListHandler.h"
#include "MovedFileSearch.h"
#include "RegCleanerDataList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct TResultNode {
    // 0 top group, 1 category, 2 problem, 3 entry.
    int Level = 0;
    std::string Text;
    // Level 0: the top group 1 to 3; level 1: the category 10 to 23.
    int Number = 0;
    std::unique_ptr<TRegCleanerDataList> Group; // level 2: the problem, owned
    TRegCleanerDataItem Item;                   // level 3: a copy of the entry
    bool Selected = false;
    TResultNode* Parent = nullptr;
    std::vector<std::unique_ptr<TResultNode>> Children;

    int Row() const; // index among the parent's children; 0 for a top group
};

// The window's model follows the tree through these calls (each pair brackets
// one change).
class TResultsObserver {
  public:
    virtual ~TResultsObserver() = default;
    virtual void BeginReset() {}
    virtual void EndReset() {}
    // Children first..last of parent (null: top level).
    virtual void BeginInsert(const TResultNode* parent, int first, int last) {}
    virtual void EndInsert() {}
    virtual void BeginRemove(const TResultNode* parent, int first, int last) {}
    virtual void EndRemove() {}
    virtual void BeginSort() {}
    virtual void EndSort() {}
    virtual void TextChanged(const TResultNode& node) {}
};

// The counts of the three top groups (index 0 to 2).
struct TResultCounts {
    std::array<int, 3> Problems{};
    std::array<int, 3> KeyOnly{};
    std::array<int, 3> Values{};
};

// The six texts of the detail panel.
struct TTopPanelData {
    std::string ErrorDescription, RegistryData, Key, Entry, Value, FileReference;
};

// The questions and messages of a run, answered by the window (or a test).
class TResultsRunHost {
  public:
    virtual ~TResultsRunHost() = default;
    // The permission gate; by default SecurityAllows(3).
    virtual bool PermissionGranted();
    // 0 back up, 1 no backup, 2 cancel.
    virtual int AskBackupMode() { return 0; }
    // The description of the new set; none: cancelled.
    virtual std::optional<std::string> AskBackupDescription(const std::string& caption) {
        return caption;
    }
    // The input check's error list (title InsufficientInput.1).
    virtual void ShowInputErrors(const std::vector<std::string>& errors) {}
    virtual void ShowError(const std::string& text) {}
    virtual void ShowSummary(const std::string& text) {}
    virtual void Progress(int position, int max) {}
    // Processes the GUI's messages now and then during a run.
    virtual void KeepAlive() {}
};

// Where a run keeps its backup and looks for moved files.
struct TResultsRunContext {
    std::string Caption = "Registry Cleaner - Results";
    std::string BackupDir; // the program's backup folder, with "\"
    std::string ProductName = "Quillstone Pro";
    std::string ProgramVersion = "3.0";
    std::string SystemFolder = "C:\\windows\\"; // its first three characters complete paths
    TMovedTargetPlaces Places;
};

class TCleanerResults {
  public:
    explicit TCleanerResults(TCleanerTexts texts = {});
    ~TCleanerResults();
    TCleanerResults(const TCleanerResults&) = delete;
    TCleanerResults& operator=(const TCleanerResults&) = delete;

    void SetObserver(TResultsObserver* observer) { observer_ = observer; }
    void SetContext(TResultsRunContext context) { context_ = std::move(context); }
    const TResultsRunContext& Context() const { return context_; }
    const TCleanerTexts& Texts() const { return texts_; }

    // --- The tree.
    // The three top groups with zero counts and their empty categories.
    void Reset();
    // No nodes at all; refused (false) while a run is active.
    bool Clear();
    const std::vector<std::unique_ptr<TResultNode>>& TopGroups() const { return top_; }
    // The category number of a problem kind; 0 for any other kind.
    static int CategoryOfKind(std::int32_t kind);
    TResultNode* CategoryNodeOfKind(std::int32_t kind);
    // Takes a group a scan found: into the problem node of the same text
    // (RegPathGroupName of key and value name) when there is one, else into a
    // new node under the category of the kind; an entry node for each item
    // that was not there yet. Null (the group dropped) for a kind without
    // category or a group without live items.
    TResultNode* AddGroup(std::unique_ptr<TRegCleanerDataList> group, std::int32_t kind,
                          const std::string& key, const std::string& valueName);
    // Problems and entries in text order (ASCII case folded); top groups and
    // categories keep theirs.
    void Sort();
    void RemoveNode(TResultNode* node);
    int NodeCount() const;
    // Every node, parents before children, in tree order.
    void ForEachNode(const std::function<void(TResultNode&)>& visit);

    // --- Selection and what it collects.
    void SelectAll();
    void ClearSelection();
    // The live items of the selected nodes, duplicates removed.
    std::unique_ptr<TRegCleanerDataList> CollectSelected();

    // --- Counts and texts.
    TResultCounts Count() const;
    // Sets the top groups' texts from the counts; gives the status-bar text.
    std::string UpdateCounts();
    TTopPanelData ShowNodeDetails(const TResultNode* node) const;

    // --- Runs. A scan is running while its progress panel is shown.
    void SetScanRunning(bool running) { scanRunning_ = running; }
    bool ScanRunning() const { return scanRunning_; }
    bool RunActive() const { return runActive_; }
    // The window may hide (and so free what a run uses) only without a run.
    bool CanHide() const { return !runActive_; }
    // Stops a run at its next node.
    void Abort() { aborted_ = true; }
    void ClearAbort() { aborted_ = false; }
    bool Aborted() const { return aborted_; }

    // Removes the selected entries with backup; false when refused or
    // stopped before its end.
    bool Remove(TResultsRunHost& host);
    // Fixes what can be fixed (a moved file found again) and removes the rest.
    bool Fix(TResultsRunHost& host);
    // Deletes the selected nodes; nothing in the registry changes.
    void RemoveSelectedFromList();
    // One action of the custom fix window on a node: 0 the automatic fix
    // (Error Messages.99 with the reference text when there is none), 1 the
    // given fix text, 2 remove with backup, 3 onto the ignore list. The
    // result is that of the last entry handled.
    bool ProcessNodeByMode(TResultNode& node, TBackupTool& tool, int mode,
                           const std::string& fileReferenceText, const std::string& fixText,
                           TResultsRunHost& host, TIgnoreListHandler* ignoreList);
    // The selected entries onto the ignore list, then out of the tree.
    void NeverShowAgain(TIgnoreListHandler& ignoreList, TResultsRunHost& host);
    // The selected entries for the clipboard: tag 1 keys, 2 with the value
    // names, 3 with the data too; CR LF between lines.
    std::string CopyText(int tag);
    // The text a fix would write for this item; empty when none.
    std::string AutomaticFixText(const TRegCleanerDataItem& item) const;

  private:
    struct TRun;
    bool RunSelected(TResultsRunHost& host, bool fix);
    void AddTopGroup(int number, std::initializer_list<int> categories);
    TResultNode* AddChild(TResultNode* parent, std::unique_ptr<TResultNode> child);
    void DeleteNodesOnce(std::vector<TResultNode*>& nodes);
    void RemoveChildren(TResultNode* parent, const std::unordered_set<const TResultNode*>& doomed);
    void ForgetProblems(TResultNode& node);
    std::string RegistryDataText(const TRegCleanerDataList& group) const;

    TCleanerTexts texts_;
    TResultsRunContext context_;
    TResultsObserver* observer_ = nullptr;
    std::vector<std::unique_ptr<TResultNode>> top_;
    // Problem node text (upper case) to its node.
    std::map<std::string, TResultNode*> problemIndex_;
    bool scanRunning_ = false;
    bool runActive_ = false;
    bool aborted_ = false;
};
