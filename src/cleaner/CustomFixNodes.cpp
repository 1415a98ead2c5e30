/*
 * Keeps an ordered walk over result nodes and carries out the chosen action on the current one.
 * Nodes are collected first, Start resets the walk, Refresh computes what to show and settles the
 * choice, and Apply acts on that outcome. Because questions to the user run the message loop, the
 * tree can change in the middle of Apply, so the current node is looked up again by id before it
 * is used. The observer callbacks drop nodes the tree is about to remove, so the stored pointers
 * do not outlive their nodes.
 */
#include "CustomFixNodes.h"

#include "ResultItemActions.h"
#include "TextDefaults.h"

#include <unordered_set>

namespace {

// ProcessNodeByMode's messages wait until the node is handled: showing one
// runs the message loop, in which a new scan could free the node.
class TDeferredHost : public TResultsRunHost {
  public:
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowTo(TResultsRunHost& host) const {
        for (const std::string& text : Errors)
            host.ShowError(text);
    }
    std::vector<std::string> Errors;
};

} // namespace

TCustomFixNodes::TCustomFixNodes(TCleanerResults& results, TResultsObserverList& observers,
                                 TIgnoreListHandler* ignoreList, const TTextLookup& translator)
    : results_(results), observers_(observers), ignoreList_(ignoreList),
      texts_(WithEnglishDefaults(translator, CustomFixEnglishTexts())) {
    observers_.Add(this);
}

// Leaves the list so that it does not call a destroyed object; the list must therefore outlive
// this one.
TCustomFixNodes::~TCustomFixNodes() {
    observers_.Remove(this);
}

// Ids start at 1 and are not reused, so 0 can mean "no node" and an id cannot come to stand for a
// different node later.
TCustomFixNodes::TNodeId TCustomFixNodes::AddNode(TResultNode* node) {
    if (!node || node->Level < 2) return 0;
    for (const TEntry& entry : nodes_)
        if (entry.Node == node) return entry.Id;
    nodes_.push_back({nextId_, node});
    cleared_ = false;
    return nextId_++;
}

void TCustomFixNodes::AddSelectedNodes() {
    results_.ForEachNode([this](TResultNode& node) {
        if (node.Selected && node.Level >= 2) {
            AddNode(&node);
            return;
        }
        // Below a selected top group or category (its parents come first).
        for (const TResultNode* up = node.Parent; up; up = up->Parent)
            if (up->Selected && up->Level <= 1) {
                if (node.Level == 2) AddNode(&node);
                return;
            }
    });
}

// Leaves the collected nodes alone, so they may be added before the call. Dropping the tool makes
// the next Apply that needs a backup ask for one again.
void TCustomFixNodes::Start() {
    current_ = 0;
    tool_.reset();
    fixed_ = deleted_ = ignored_ = 0;
    manualEdited_ = false;
}

void TCustomFixNodes::Hide() {
    nodes_.clear();
    tool_.reset();
    current_ = 0;
}

TResultNode* TCustomFixNodes::CurrentNode() const {
    if (current_ < 0 || current_ >= Count()) return nullptr;
    return nodes_[static_cast<std::size_t>(current_)].Node;
}

TCustomFixNodes::TNodeId TCustomFixNodes::CurrentId() const {
    if (current_ < 0 || current_ >= Count()) return 0;
    return nodes_[static_cast<std::size_t>(current_)].Id;
}

void TCustomFixNodes::SetManualText(const std::string& text) {
    manualText_ = text;
    // Keeps Refresh from overwriting the typed text with the node's file reference.
    manualEdited_ = true;
    choice_ = cfcManual;
}

// More than a getter: it also updates the stored choice and manual text, which Apply then uses.
TCustomFixNodesView TCustomFixNodes::Refresh() {
    TCustomFixNodesView view;
    // For an empty walk this is -1, so with current_ at 0 both buttons are disabled.
    const int last = Count() - 1;
    view.PrevEnabled = current_ > 0;
    view.NextEnabled = current_ < last;
    view.PrevNextVisible = view.PrevEnabled || view.NextEnabled;
    const TResultNode* node = CurrentNode();
    view.HasNode = node != nullptr;
    const std::string na = results_.Texts().Text("Misc.1");
    const TTopPanelData details = results_.ShowNodeDetails(node);
    view.ErrorDescription = details.ErrorDescription;
    view.RegistryData = details.RegistryData;
    view.Key = details.Key;
    view.FileReference = details.FileReference;
    view.KeyBrowsable = details.Key != na;
    view.ReferenceBrowsable = details.FileReference != na;
    // Without a real file reference there is nothing to replace, which leaves deleting or
    // ignoring.
    view.Fixable = node && !details.FileReference.empty() && details.FileReference != na;
    if (!manualEdited_) manualText_ = view.Fixable ? details.FileReference : na;
    view.ManualText = manualText_;
    if (choice_ < 0) choice_ = view.Fixable ? cfcAutomatic : cfcDelete;
    // The fallback is stored, so moving from a fixable node to one that is not leaves "delete"
    // checked for the nodes after it too.
    if (!view.Fixable && (choice_ == cfcAutomatic || choice_ == cfcManual)) choice_ = cfcDelete;
    view.Choice = choice_;
    view.StatusText =
        texts_.Format("Custom Fixing.1", std::to_string(fixed_), std::to_string(deleted_),
                      std::to_string(ignored_), std::to_string(Count()));
    return view;
}

void TCustomFixNodes::Prev() {
    if (current_ > 0) {
        --current_;
        manualEdited_ = false;
    }
}

void TCustomFixNodes::Next() {
    if (current_ < Count() - 1) {
        ++current_;
        manualEdited_ = false;
    }
}

// An entry node has its own key; a problem node is represented by the first key of its group.
std::string TCustomFixNodes::RegistryEditorKey() const {
    const TResultNode* node = CurrentNode();
    if (!node) return {};
    if (node->Level == 3) return node->Item.Key;
    return node->Group ? node->Group->FirstKey() : std::string();
}

bool TCustomFixNodes::Apply(TResultsRunHost& host) {
    TResultNode* node = CurrentNode();
    // A run of the results window pumps messages: no second change meanwhile.
    if (!node || applying_ || results_.RunActive()) return false;
    applying_ = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{applying_};

    // Settles the choice for this node first, so an automatic or manual mode is not run on a node
    // without a file reference.
    const TCustomFixNodesView view = Refresh();
    const int mode = view.Choice;
    const TNodeId id = CurrentId();
    if (!host.PermissionGranted()) return false;
    // One backup tool serves the whole walk, so the user is asked once. Ignoring changes no
    // registry data and gets the placeholder below instead.
    if (!tool_ && mode != cfcIgnore) {
        tool_ = AskForBackupTool(host, results_.Texts(), results_.Context());
        if (!tool_) return false;
    }

    TBackupTool noBackup("", "", "", "", 1);
    TBackupTool& tool = tool_ ? *tool_ : noBackup;
    // The questions ran the message loop: the node may have gone meanwhile.
    node = CurrentNode();
    // The position alone is not enough: if the node was dropped meanwhile, the same index may now
    // hold its successor, and the id tells them apart.
    if (!node || CurrentId() != id) return false;
    TDeferredHost deferred;
    const bool done = results_.ProcessNodeByMode(*node, tool, mode, view.FileReference, manualText_,
                                                 deferred, ignoreList_);
    if (!done) {
        deferred.ShowTo(host);
        return false;
    }
    if (mode == cfcAutomatic || mode == cfcManual)
        ++fixed_;
    else if (mode == cfcDelete)
        ++deleted_;
    else
        ++ignored_;
    // Out of the walk first, so the tree's removal does not drop it twice.
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].Id == id) {
            nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    manualEdited_ = false;
    results_.RemoveNode(node);
    results_.UpdateCounts();
    // After the erase the index already points at the next node. Only handling the last one needs
    // a step back: of three nodes with current_ at 2, two remain and current_ becomes 1.
    if (current_ >= Count()) current_ = Count() - 1;
    if (current_ < 0) current_ = 0;
    if (nodes_.empty()) Close();
    // Shown last, when neither the node nor the walk is needed any more. The guard still writes
    // applying_ on return, so the close callback must not destroy this object.
    deferred.ShowTo(host);
    return true;
}

void TCustomFixNodes::Close() {
    if (onClose_) onClose_();
}

// Keeps the same node current when an earlier one goes: with current_ at 2, dropping index 0 makes
// it 1. If the current node itself goes, its successor takes over, or its predecessor when it was
// the last.
void TCustomFixNodes::Drop(std::size_t index) {
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(index));
    if (static_cast<int>(index) < current_ ||
        (static_cast<int>(index) == current_ && current_ >= Count()))
        --current_;
    if (current_ < 0) current_ = 0;
    manualEdited_ = false;
}

void TCustomFixNodes::BeginReset() {
    const bool had = !nodes_.empty();
    nodes_.clear();
    current_ = 0;
    cleared_ = true;
    // The walk is already empty here, so the owner sees a count of 0 and SourceCleared() true
    // inside the callback.
    if (had) Close();
}

// Runs before the nodes are removed, so their Parent links can still be followed. The range
// includes `last`; a null parent means the top groups.
void TCustomFixNodes::BeginRemove(const TResultNode* parent, int first, int last) {
    if (nodes_.empty()) return;
    const auto& children = parent ? parent->Children : results_.TopGroups();
    std::unordered_set<const TResultNode*> leaving;
    for (int i = first; i <= last && i < static_cast<int>(children.size()); ++i)
        leaving.insert(children[static_cast<std::size_t>(i)].get());
    // Goes backwards, since Drop shifts the later positions down. The climb starts at the node
    // itself, so it is caught both when it leaves directly and when one of its ancestors does.
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        bool gone = false;
        for (const TResultNode* up = nodes_[i].Node; up && !gone; up = up->Parent)
            gone = leaving.count(up) > 0;
        if (gone) Drop(i);
    }
    if (nodes_.empty()) Close();
}
