/*
 * Keeps the tree of cleaner findings and answers questions about it: which problems exist, what is
 * selected, how many keys and values are affected and what the detail panel says. Reset builds the
 * frame of top groups and categories, and AddGroup then hangs problems and their entries below it,
 * so a group added before Reset finds no category and is dropped. An index from problem text to
 * node lets a later group with the same text join an existing problem, which is why removal has to
 * clean that index before nodes are freed. Changes to the tree's structure and order are bracketed
 * by observer calls, so a mirroring model can follow them.
 */
#include "CleanerResults.h"

#include "AnsiText.h"
#include "FileToolsUnit.h"
#include "PathExtraction.h"
#include "RegCleanerRules.h"
#include "Security.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Links a problem kind to the category node that lists it. AddGroup drops a group whose kind is
// not in the table, so a new kind needs a row here and its category in Reset.
struct TKindCategory {
    std::int32_t Kind;
    int Category;
};
constexpr TKindCategory kKindCategories[] = {
    {pkUninstall, 11}, {pkInvalidReference, 10}, {pkAppPath, 17},          {pkFileType, 12},
    {pkFont, 13},      {pkComObject, 21},        {pkHelpFile, 16},         {pkStartMenuOrder, 14},
    {pkOpenWith, 18},  {pkSharedComponent, 19},  {pkObsoleteSoftware, 15}, {pkHistory, 20},
};

// Category numbers double as text slots: 11 gives "RegCleaner Results.11".
std::string CategorySlot(int number) {
    return "RegCleaner Results." + std::to_string(number);
}

// Parents come before their children. The loop works by index and reads the size again on each
// pass, but the visited node's children are read after the visit, so a visitor must not delete the
// node it is given.
void VisitTree(TResultNode& node, const std::function<void(TResultNode&)>& visit) {
    visit(node);
    for (std::size_t i = 0; i < node.Children.size(); ++i)
        VisitTree(*node.Children[i], visit);
}

// The item handed to the visitor is a local that ends with the pass. A visitor that wants to keep
// it has to copy it, as AddGroup does.
template <typename Visit> void ForEachLiveItem(const TRegCleanerDataList& group, Visit visit) {
    for (int i = 0; i < group.Count(); ++i) {
        TRegCleanerDataItem item;
        group.Get(i, item);
        if (!item.Deleted) visit(item);
    }
}

} // namespace

bool TResultsRunHost::PermissionGranted() {
    return SecurityAllows(3);
}

// Searches the parent's children on each call, so the result follows sorting and removal, at a
// cost that grows with the number of siblings.
int TResultNode::Row() const {
    if (!Parent) return 0;
    for (std::size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this) return static_cast<int>(i);
    return 0;
}

TCleanerResults::TCleanerResults(TCleanerTexts texts) : texts_(std::move(texts)) {}

TCleanerResults::~TCleanerResults() = default;

int TCleanerResults::CategoryOfKind(std::int32_t kind) {
    for (const TKindCategory& entry : kKindCategories)
        if (entry.Kind == kind) return entry.Category;
    return 0;
}

// Makes no insert calls to the observer, so it may run only inside a reset bracket. The group's
// own text stays empty here; UpdateCounts fills it in because it contains counts.
void TCleanerResults::AddTopGroup(int number, std::initializer_list<int> categories) {
    auto group = std::make_unique<TResultNode>();
    group->Level = 0;
    group->Number = number;
    for (const int category : categories) {
        auto node = std::make_unique<TResultNode>();
        node->Level = 1;
        node->Number = category;
        node->Text = texts_.Text(CategorySlot(category));
        node->Parent = group.get();
        group->Children.push_back(std::move(node));
    }
    top_.push_back(std::move(group));
}

// The index is emptied together with the tree, since its pointers would otherwise lead to freed
// nodes. UpdateCounts runs inside the bracket, so the observer gets TextChanged for the top groups
// before EndReset.
void TCleanerResults::Reset() {
    if (observer_) observer_->BeginReset();
    top_.clear();
    problemIndex_.clear();
    // Open With problems (18) have no place of their own: they are references
    // gone wrong, so they join the first group.
    AddTopGroup(1, {10, 11, 12, 13, 19, 21, 18});
    AddTopGroup(2, {14, 15, 16, 17});
    AddTopGroup(3, {20, 22, 23});
    UpdateCounts();
    if (observer_) observer_->EndReset();
}

// Refused during a run because the run holds plain pointers to the nodes. Afterwards there are no
// categories either, so AddGroup returns null until Reset has been called.
bool TCleanerResults::Clear() {
    if (runActive_) return false;
    if (observer_) observer_->BeginReset();
    top_.clear();
    problemIndex_.clear();
    if (observer_) observer_->EndReset();
    return true;
}

TResultNode* TCleanerResults::CategoryNodeOfKind(std::int32_t kind) {
    const int category = CategoryOfKind(kind);
    if (category == 0) return nullptr;
    for (const auto& group : top_)
        for (const auto& node : group->Children)
            if (node->Number == category) return node.get();
    return nullptr;
}

// The row is announced before the vector grows, as the new child's index equals the old size. The
// returned pointer stays good when the vector reallocates, because only the owning pointers move.
TResultNode* TCleanerResults::AddChild(TResultNode* parent, std::unique_ptr<TResultNode> child) {
    const int row = static_cast<int>(parent->Children.size());
    if (observer_) observer_->BeginInsert(parent, row, row);
    child->Parent = parent;
    TResultNode* added = child.get();
    parent->Children.push_back(std::move(child));
    if (observer_) observer_->EndInsert();
    return added;
}

// The index spans all categories, so a group whose text is already known joins that problem even
// if its own kind belongs elsewhere; the category of the first group stays.
TResultNode* TCleanerResults::AddGroup(std::unique_ptr<TRegCleanerDataList> group,
                                       std::int32_t kind, const std::string& key,
                                       const std::string& valueName) {
    if (!group || group->CountLiveWithKey() == 0) return nullptr;
    TResultNode* category = CategoryNodeOfKind(kind);
    if (!category) return nullptr;
    const std::string text = RegPathGroupName(key, valueName);
    // Upper case makes texts that differ only in case share one problem node. ForgetProblems has
    // to build its key in the same way.
    const std::string indexKey = AnsiUpperCase(text);
    TResultNode* problem = nullptr;
    std::vector<TRegCleanerDataItem> fresh;
    if (const auto known = problemIndex_.find(indexKey); known != problemIndex_.end()) {
        problem = known->second;
        // Entry nodes only for what the node does not list yet.
        ForEachLiveItem(*group, [&](const TRegCleanerDataItem& item) {
            if (!problem->Group->Contains(item)) fresh.push_back(item);
        });
        // The merge comes after the comparison above. Done first, it would make the new items look
        // known already, and they would get no entry nodes.
        problem->Group->Merge(*group, false);
    } else {
        auto node = std::make_unique<TResultNode>();
        node->Level = 2;
        node->Text = text;
        // The items are copied before the group moves into the node, because the local pointer is
        // empty after that.
        ForEachLiveItem(*group, [&](const TRegCleanerDataItem& item) { fresh.push_back(item); });
        node->Group = std::move(group);
        problem = AddChild(category, std::move(node));
        problemIndex_[indexKey] = problem;
    }
    // With nothing fresh, the last row below would be one less than the first, which is no valid
    // range to announce.
    if (fresh.empty()) return problem;
    // The entries of one group reach the window as one batch.
    const int first = static_cast<int>(problem->Children.size());
    // With 4 entries present and 3 fresh ones, rows 4 to 6 are announced.
    if (observer_)
        observer_->BeginInsert(problem, first, first + static_cast<int>(fresh.size()) - 1);
    for (TRegCleanerDataItem& item : fresh) {
        auto entry = std::make_unique<TResultNode>();
        entry->Level = 3;
        entry->Text = item.ValueName;
        entry->Item = std::move(item);
        entry->Parent = problem;
        problem->Children.push_back(std::move(entry));
    }
    if (observer_) observer_->EndInsert();
    return problem;
}

// Entries of equal text keep their order because the sort is stable. Only the owning pointers
// change places, so the node pointers in the problem index remain right.
void TCleanerResults::Sort() {
    if (observer_) observer_->BeginSort();
    const auto byText = [](const std::unique_ptr<TResultNode>& a,
                           const std::unique_ptr<TResultNode>& b) {
        return CompareText(a->Text, b->Text) < 0;
    };
    for (auto& group : top_)
        for (auto& category : group->Children) {
            std::stable_sort(category->Children.begin(), category->Children.end(), byText);
            for (auto& problem : category->Children)
                std::stable_sort(problem->Children.begin(), problem->Children.end(), byText);
        }
    if (observer_) observer_->EndSort();
}

// Has to run before the nodes are freed, or AddGroup could later find a dangling pointer under the
// same text. The pointer comparison leaves the index alone when the text belongs to another node.
void TCleanerResults::ForgetProblems(TResultNode& node) {
    VisitTree(node, [this](TResultNode& n) {
        if (n.Level != 2) return;
        const auto at = problemIndex_.find(AnsiUpperCase(n.Text));
        if (at != problemIndex_.end() && at->second == &n) problemIndex_.erase(at);
    });
}

// With children 0 to 5 and 1, 2 and 4 doomed, row 4 goes first and then rows 1 to 2 in one step.
// Going forward instead would shift the rows still to be removed.
void TCleanerResults::RemoveChildren(TResultNode* parent,
                                     const std::unordered_set<const TResultNode*>& doomed) {
    std::vector<std::unique_ptr<TResultNode>>& children = parent ? parent->Children : top_;
    // Runs of neighbours go in one step, from the end so that rows stay valid.
    for (int i = static_cast<int>(children.size()) - 1; i >= 0;) {
        if (!doomed.count(children[static_cast<std::size_t>(i)].get())) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && doomed.count(children[static_cast<std::size_t>(i)].get()))
            ForgetProblems(*children[static_cast<std::size_t>(i--)]);
        const int first = i + 1;
        if (observer_) observer_->BeginRemove(parent, first, last);
        children.erase(children.begin() + first, children.begin() + last + 1);
        if (observer_) observer_->EndRemove();
    }
}

void TCleanerResults::RemoveNode(TResultNode* node) {
    if (node) RemoveChildren(node->Parent, {node});
}

void TCleanerResults::ForEachNode(const std::function<void(TResultNode&)>& visit) {
    for (std::size_t i = 0; i < top_.size(); ++i)
        VisitTree(*top_[i], visit);
}

// The tree can be walked from a const method because constness does not pass through the owning
// pointers; the visitor itself must leave the nodes unchanged.
int TCleanerResults::NodeCount() const {
    int count = 0;
    for (const auto& group : top_)
        VisitTree(*group, [&count](TResultNode&) { ++count; });
    return count;
}

void TCleanerResults::SelectAll() {
    ForEachNode([](TResultNode& node) { node.Selected = true; });
}

void TCleanerResults::ClearSelection() {
    ForEachNode([](TResultNode& node) { node.Selected = false; });
}

// Takes copies, so the list can outlive the nodes. A problem contributes the entry nodes below it,
// not the items of its Group.
std::unique_ptr<TRegCleanerDataList> TCleanerResults::CollectSelected() {
    auto collected = std::make_unique<TRegCleanerDataList>(10);
    const auto addNode = [&collected](TResultNode& node) {
        if (node.Level == 2 && node.Group) {
            for (const auto& entry : node.Children)
                if (!entry->Item.Deleted) collected->Add(entry->Item);
        } else if (node.Level == 3 && !node.Item.Deleted) {
            collected->Add(node.Item);
        }
    };
    ForEachNode([&](TResultNode& node) {
        if (!node.Selected) return;
        // Top groups and categories hold no items themselves, so their whole subtree is walked.
        if (node.Level <= 1)
            VisitTree(node, addNode);
        else
            addNode(node);
    });
    // Overlapping selections add an entry repeatedly. With everything selected, one entry is added
    // twice for its top group, twice for its category, once for its problem and once for itself.
    collected->RemoveDuplicates();
    return collected;
}

TResultCounts TCleanerResults::Count() const {
    TResultCounts counts;
    for (const auto& group : top_) {
        // Group numbers 1 to 3 become array indexes 0 to 2; the clamp keeps any other number
        // within the arrays.
        const int g = std::clamp(group->Number, 1, 3) - 1;
        VisitTree(*group, [&](TResultNode& node) {
            if (node.Level != 2 || !node.Group) return;
            counts.KeyOnly[g] += node.Group->CountKeyOnly();
            counts.Values[g] += node.Group->CountValues();
            ++counts.Problems[g];
        });
    }
    return counts;
}

// The first top group shows its number of problems, the other two show keys and values. The counts
// are taken afresh from the tree, so this has to be called after each change that should be
// visible.
std::string TCleanerResults::UpdateCounts() {
    const TResultCounts c = Count();
    for (auto& group : top_) {
        const int g = std::clamp(group->Number, 1, 3) - 1;
        const std::string slot = "RegCleaner Results." + std::to_string(g + 1);
        group->Text =
            g == 0 ? texts_.Format(slot, std::to_string(c.Problems[0]))
                   : texts_.Format(slot, std::to_string(c.KeyOnly[g]), std::to_string(c.Values[g]));
        if (observer_) observer_->TextChanged(*group);
    }
    return texts_.Format("RegCleaner Results.31", std::to_string(c.Problems[0]),
                         std::to_string(c.KeyOnly[0]), std::to_string(c.Values[0]),
                         std::to_string(c.KeyOnly[1]), std::to_string(c.Values[1]),
                         std::to_string(c.KeyOnly[2]), std::to_string(c.Values[2]));
}

std::string TCleanerResults::RegistryDataText(const TRegCleanerDataList& group) const {
    return texts_.Format("RegCleaner Results.32", std::to_string(group.CountKeyOnly()),
                         std::to_string(group.CountValues()));
}

// Fields that cannot be filled keep the "Misc.1" text, and a null node or a category gives that
// text throughout.
TTopPanelData TCleanerResults::ShowNodeDetails(const TResultNode* node) const {
    const std::string na = texts_.Text("Misc.1");
    TTopPanelData data{na, na, na, na, na, na};
    if (!node) return data;
    const auto passes = [](const std::string& path) { return !path.empty() && IsValidPath(path); };
    if (node->Level == 2 && node->Group && node->Group->CountLiveWithKey() > 0) {
        const TRegCleanerDataList& group = *node->Group;
        std::string target;
        // The last live item decides the description, and the last one with a target decides the
        // file reference.
        ForEachLiveItem(group, [&](const TRegCleanerDataItem& item) {
            data.ErrorDescription = item.Description;
            if (!item.Reference.Target.empty()) target = item.Reference.Target;
        });
        data.RegistryData = RegistryDataText(group);
        data.Key = group.FirstKey();
        // Completes a target without a drive from the first three characters of the system folder:
        // "C:\windows\" and "Temp\a.dll" give "C:\Temp\a.dll". This is used only when the target
        // does not pass by itself.
        const std::string completed = context_.SystemFolder.substr(0, 3) + target;
        if (passes(target))
            data.FileReference = target;
        else if (!target.empty() && passes(completed))
            data.FileReference = completed;
    } else if (node->Level == 3 && node->Parent && node->Parent->Group &&
               node->Parent->Group->CountLiveWithKey() > 0) {
        const TRegCleanerDataItem& item = node->Item;
        data.ErrorDescription = item.Description;
        data.RegistryData = RegistryDataText(*node->Parent->Group);
        data.Key = item.DisplayKey;
        data.Entry = item.ValueName;
        data.Value = item.Data;
        if (passes(item.Reference.Target)) {
            data.FileReference = item.Reference.Target;
        } else {
            // Without a usable recorded target, the path is looked for in the value name and data
            // instead.
            const std::string path =
                ExtractReferencedPath(ChooseBetterPath(item.ValueName, item.Data));
            if (passes(path)) data.FileReference = path;
        }
    }
    return data;
}

// Parents in the map are neither marked nor below a marked node, so clearing one parent cannot
// free another that is still to come. The list is emptied because its pointers are about to become
// invalid.
void TCleanerResults::DeleteNodesOnce(std::vector<TResultNode*>& nodes) {
    // A node whose ancestor goes too is deleted with it; decided while all live.
    const std::unordered_set<const TResultNode*> marked(nodes.begin(), nodes.end());
    std::map<TResultNode*, std::unordered_set<const TResultNode*>> byParent;
    for (TResultNode* node : nodes) {
        bool underMarked = false;
        for (const TResultNode* up = node->Parent; up && !underMarked; up = up->Parent)
            underMarked = marked.count(up) > 0;
        if (!underMarked) byParent[node->Parent].insert(node);
    }
    nodes.clear();
    for (auto& [parent, doomed] : byParent)
        RemoveChildren(parent, doomed);
}

void TCleanerResults::RemoveSelectedFromList() {
    if (runActive_) return;
    std::vector<TResultNode*> selected;
    ForEachNode([&](TResultNode& node) {
        // Top groups and categories are the frame in which AddGroup looks for a place, so they
        // stay even when selected.
        if (node.Selected && node.Level >= 2) selected.push_back(&node);
    });
    DeleteNodesOnce(selected);
    UpdateCounts();
}
