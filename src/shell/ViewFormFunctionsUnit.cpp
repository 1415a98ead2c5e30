/*
 * Fills and arranges the detail area around a form's list view, and builds menus that select rows
 * by a column's common values. For RegView the label and edit pairs have to exist first
 * (CreateDetailControls). SetupViewerColumns then sets the captions and runs both layout
 * functions, and UpdateDetailPanel copies the current row into the edits. Pair i belongs to column
 * i throughout, and the controls are found again by object name, not through stored pointers.
 * BuildColumnValueMenu stores mode, column and list as properties on each menu action, and fSelect
 * reads them back when the action is triggered.
 */
#include "ViewFormFunctionsUnit.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "GeneralUseRoutines.h"
#include "QtText.h"
#include "StringToolsMatching.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "UserMessageHook.h"
#include "xForms2.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

// Receives the row's values for the RegCleanerResults form, one call per column in rising order.
// With no current row each value is an empty string, so the receiver can clear its display. While
// the hook is unset the values are dropped.
std::function<void(int column, const std::string& value)> ResultsDetailValueHook;

namespace {

// The search covers all descendants, so a control is found however deep its panel is nested. Null
// for a null window or an unknown name; callers have to test the result.
QWidget* Child(QWidget* window, const char* name) {
    return window ? window->findChild<QWidget*>(name) : nullptr;
}

QLabel* DetailLabel(QWidget* window, int i) {
    return window ? window->findChild<QLabel*>("DetailLabel" + QString::number(i)) : nullptr;
}

QLineEdit* DetailEdit(QWidget* window, int i) {
    return window ? window->findChild<QLineEdit*>("DetailEdit" + QString::number(i)) : nullptr;
}

// One menu choice. In frequent-value mode Count is the number of rows holding Text; in pattern
// mode it counts row and neighbour comparisons, so a single row can add several.
struct TCandidate {
    std::string Text;
    int Count = 0;
};

// The candidates of one column (0 = the caption).
std::vector<TCandidate> Candidates(int mode, const TSuperListModel& model, int column) {
    // The list keeps first-seen order until the final sort, and texts differing only in case share
    // one entry, spelled as first met.
    std::vector<TCandidate> found;
    auto find = [&found](std::string_view text) -> TCandidate* {
        for (TCandidate& c : found)
            if (SameText(c.Text, text)) return &c;
        return nullptr;
    };
    const int rows = model.Count();
    for (int r = 0; r < rows; ++r) {
        if (r % 10 == 0) KeepAlivePump();
        const std::string& value = model.Row(r).Text(column);
        if (mode == kFrequentValues) {
            // Empty values and those of 50 bytes or more never become a choice.
            if (value.empty() || value.size() >= 50) continue;
            if (TCandidate* c = find(value))
                ++c->Count;
            else
                found.push_back({value, 1});
            continue;
        }
        // A pattern must be longer than 10 characters, so values of 10 or fewer are passed over;
        // the upper limit of 49 is the same as in the other mode.
        if (value.size() < 11 || value.size() > 49) continue;
        // Each row is compared only with up to 10 rows on either side, which keeps the work linear
        // in the row count. With 100 rows, row 4 meets rows 0 to 14 and row 98 meets rows 88 to
        // 99, itself excepted.
        for (int o = std::max(0, r - 10); o <= std::min(rows - 1, r + 10); ++o) {
            if (o == r) continue;
            const std::string pattern = CommonPrefixMask(value, model.Row(o).Text(column));
            if (pattern.size() <= 10) continue;
            TCandidate* c = find(pattern);
            // Without an equal pattern, the first known one that already matches this value takes
            // the count, so near-identical patterns don't each get an entry.
            if (!c)
                for (TCandidate& other : found)
                    if (MatchesPattern(value, other.Text, MatchWildcard)) {
                        c = &other;
                        break;
                    }
            if (c)
                ++c->Count;
            else
                found.push_back({pattern, 1});
        }
    }
    // Thins the list only while it holds more than 30 entries, raising the minimum count each
    // round. With 40 entries of which 12 have a count below 3, the first round leaves 28 and the
    // loop ends. Entries with equal counts go together, so the result can fall well under 30; a
    // list of 30 or fewer keeps even its single hits.
    for (int t = 3; found.size() > 30; ++t)
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [t](const TCandidate& c) { return c.Count < t; }),
                    found.end());
    std::sort(found.begin(), found.end(), [](const TCandidate& a, const TCandidate& b) {
        return CompareText(a.Text, b.Text) < 0;
    });
    return found;
}

} // namespace

// The focused row wins over the selection. Without a focus the last selected row is returned,
// since the loop runs to the end, and -1 means neither exists or the form has no list.
int FocusedOrSelectedRow(int formId) {
    TSuperListView* list = ListViewOfForm(formId);
    if (!list) return -1;
    list->FlushAll();
    const QModelIndex current = list->currentIndex();
    const int focused = current.isValid() ? current.row() : -1;
    if (focused >= 0) return focused;
    int selected = -1;
    for (int r = 0; r < list->Model().Count(); ++r) {
        if (r % 100 == 0) KeepAlivePump();
        if (list->ItemSelected(r)) selected = r;
    }
    return selected;
}

// Shows the current row in the detail area, or blanks it when there is no row. RegCleanerResults
// goes through the hook; RegView writes into its edits and refits their width to the panel.
void UpdateDetailPanel(int formId) {
    if (formId != formid::RegView && formId != formid::RegCleanerResults) return;
    TSuperListView* list = ListViewOfForm(formId);
    if (!list) return;
    QWidget* window = FormById(formId);
    QWidget* top = Child(window, "TopPanel");
    QWidget* status = Child(window, "StatusPanel");
    const int row = FocusedOrSelectedRow(formId);
    const int columns = static_cast<int>(list->Model().Captions().size());
    for (int i = 0; i < columns && i < kDetailPairs; ++i) {
        const std::string value = row >= 0 ? list->Model().Row(row).Text(i) : std::string();
        if (formId == formid::RegCleanerResults) {
            if (ResultsDetailValueHook) ResultsDetailValueHook(i, value);
            continue;
        }
        QLineEdit* edit = DetailEdit(window, i);
        if (!edit) continue;
        if (top) {
            const bool withStatus = status && status->isVisible();
            if (!withStatus)
                if (QWidget* working = Child(window, "WorkingPanel")) working->hide();
            // The edit fills what remains to the right of its own position, less a visible status
            // panel and a margin of 8. A panel 600 wide, an edit at 100 and a status panel of 150
            // give 342; the result never drops below 20.
            edit->setFixedWidth(
                std::max(20, top->width() - edit->x() - (withStatus ? status->width() : 0) - 8));
        }
        edit->setText(ToQString(value));
    }
}

void ClearSuperListView(TSuperListView* list) {
    if (!list) return;
    // Has to be read before hide(), which would make it false.
    const bool visible = list->isVisible();
    list->setUpdatesEnabled(false);
    list->hide();
    list->ClearAll();
    list->setUpdatesEnabled(true);
    if (visible) list->show();
}

// Picks the clearing method by the view's real class. A null pointer or another kind of view is
// left untouched.
void ClearListView(QAbstractItemView* list) {
    if (auto* super = qobject_cast<TSuperListView*>(list)) {
        list->setUpdatesEnabled(false);
        super->ClearAll();
        list->setUpdatesEnabled(true);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(list)) {
        ClearSkinnedTreeView(tree);
    }
}

void ClearSkinnedTreeView(QTreeWidget* tree) {
    if (!tree) return;
    tree->setUpdatesEnabled(false);
    tree->clear();
    tree->setUpdatesEnabled(true);
}

void CreateDetailControls(int formId) {
    if (formId != formid::RegView) return;
    QWidget* top = Child(FormById(formId), "TopPanel");
    // The presence of pair 0 stands for the whole set, so a repeated call creates no duplicates.
    if (!top || DetailLabel(top, 0)) return;
    for (int i = 0; i < kDetailPairs; ++i) {
        // The panel owns the controls as their parent. They start hidden at provisional positions
        // until LayoutDetailPanel places those that have a column.
        auto* label = new QLabel(top);
        label->setObjectName("DetailLabel" + QString::number(i));
        label->move(5, 0);
        label->hide();
        auto* edit = new QLineEdit(top);
        edit->setObjectName("DetailEdit" + QString::number(i));
        edit->setFrame(false);
        edit->setReadOnly(true);
        edit->move(2, 2);
        edit->setFixedHeight(label->sizeHint().height());
        edit->hide();
    }
}

// Deleting a child also takes it off its parent, so CreateDetailControls can build the set anew
// afterwards. A missing pair is harmless, as deleting null does nothing.
void FreeDetailControls(int formId) {
    if (formId != formid::RegView) return;
    QWidget* top = Child(FormById(formId), "TopPanel");
    for (int i = 0; i < kDetailPairs && top; ++i) {
        delete DetailLabel(top, i);
        delete DetailEdit(top, i);
    }
}

void SetupViewerColumns(int formId) {
    if (formId != formid::RegView) return;
    QWidget* window = FormById(formId);
    TSuperListView* list = ListViewOfForm(formId);
    if (!window || !list) return;
    ClearListView(list);
    if (QWidget* status = Child(window, "StatusPanel")) status->show();
    SetFormCaption(window, Translation(lng::MainTools, 4));
    std::vector<std::string> captions;
    // This order fixes the column numbers, and with them which detail pair shows which value. The
    // sixth caption is added only from major version 5 on.
    for (int key : {24, 13, 14, 15, 26})
        captions.push_back(Translation(lng::Columns, key));
    if (Environment.MajorVersion >= 5) captions.push_back(Translation(lng::Columns, 27));
    list->Model().SetColumns(captions);
    for (int c = 0; c < static_cast<int>(captions.size()); ++c)
        list->setColumnWidth(c, 200);
    // Must follow SetColumns, because the layout takes its number of pairs and their label texts
    // from the model's captions.
    LayoutDetailPanel(formId);
    LayoutButtonRow(formId);
}

void LayoutDetailPanel(int formId) {
    if (formId != formid::RegView) return;
    QWidget* window = FormById(formId);
    TSuperListView* list = ListViewOfForm(formId);
    QWidget* top = Child(window, "TopPanel");
    if (!list || !top) return;
    const auto& captions = list->Model().Captions();
    const int columns = static_cast<int>(captions.size());
    // The column count has to stay below kDetailPairs; an equal count is refused too, and the
    // panel keeps its former layout.
    if (columns >= kDetailPairs) {
        if (Environment.DeveloperMode) ShowUserMessage("vffu - Internal error 01");
        return;
    }
    int widest = 0;
    int labelHeight = 0;
    for (int i = 0; i < columns; ++i) {
        QLabel* label = DetailLabel(top, i);
        QLineEdit* edit = DetailEdit(top, i);
        if (!label || !edit) return;
        label->setText(ToQString(captions[static_cast<std::size_t>(i)]));
        label->adjustSize();
        labelHeight = label->height();
        // Rows are a label height plus 3 apart, starting at 5: with labels 13 high they lie at 5,
        // 21 and 37.
        const int y = i * (labelHeight + 3) + 5;
        label->move(5, y);
        label->show();
        edit->move(edit->x(), y);
        edit->setFixedHeight(labelHeight);
        edit->show();
        widest = std::max(widest, label->width());
    }
    // A second pass is needed because the widest label is known only after all have been sized.
    // The edits need no null test here, as the first pass returned if one was missing.
    for (int i = 0; i < columns; ++i)
        DetailEdit(top, i)->move(widest + 20, DetailEdit(top, i)->y());
    int w = 0;
    for (const char* name : {"lblValues0", "lblKeys0", "lblThreads0"})
        if (QWidget* l = Child(window, name)) w = std::max(w, l->width());
    for (const char* name : {"lblValues", "lblKeys", "lblThreads"})
        if (QWidget* l = Child(window, name)) l->move(w + 20, l->y());
    if (QWidget* status = Child(window, "StatusPanel")) status->setFixedWidth(w + 20 + 60);
    for (int i = columns; i < kDetailPairs; ++i) {
        if (QLabel* l = DetailLabel(top, i)) l->hide();
        if (QLineEdit* e = DetailEdit(top, i)) e->hide();
    }
    int height = columns * (labelHeight + 3) + 10;
    // The panel must also reach below the lblThreads0 label. QRect::bottom() is the last row
    // inside the rectangle, hence the 1 before the margin of 10.
    if (QWidget* threads = Child(window, "lblThreads0"))
        height = std::max(height, threads->geometry().bottom() + 1 + 10);
    top->setFixedHeight(height);
}

void LayoutButtonRow(int formId) {
    if (formId != formid::RegView) return;
    QWidget* window = FormById(formId);
    QWidget* row = Child(window, "AlaPanel2");
    if (!row) return;
    if (QWidget* back = Child(window, "ChangeBackBtn")) back->hide();
    int left = 0, width = 0;
    for (const char* name : {"FixBtn", "AutoFixBtn", "RemoveBtn", "CloseBtn"}) {
        QWidget* b = Child(window, name);
        if (!b) continue;
        b->show();
        b->move(left, b->y());
        // Neighbouring buttons overlap by one pixel. Four buttons 80 wide start at 0, 79, 158 and
        // 237; a missing one leaves no gap.
        left += b->width() - 1;
        width += b->width();
    }
    row->setFixedWidth(width);
}

void BuildColumnValueMenu(int mode, TSuperListView* list, QMenu* entry) {
    if (!list || !entry) return;
    try {
        list->FlushAll();
        const TSuperListModel& model = list->Model();
        const bool built = !entry->actions().isEmpty();
        // The row count stored at the last build decides whether the menu is kept. An entry that
        // has no actions yet is always scanned.
        if (built && entry->property("RowCount").toInt() == model.Count()) return;
        // Old submenus are hidden but stay in the entry's actions, and the new ones are added
        // after them.
        for (QAction* old : entry->actions())
            old->setVisible(false);
        entry->setProperty("RowCount", model.Count());
        const auto& captions = model.Captions();
        for (int column = 0; column < static_cast<int>(captions.size()); ++column) {
            const std::vector<TCandidate> found = Candidates(mode, model, column);
            if (found.empty()) continue;
            QMenu* group = entry->addMenu(ToQString(captions[static_cast<std::size_t>(column)]));
            for (const TCandidate& c : found) {
                QAction* choice = group->addAction(ToQString(c.Text));
                choice->setProperty("Tag", mode);
                choice->setProperty("GroupIndex", column);
                choice->setProperty("Owner", QVariant::fromValue<QObject*>(list));
                // With the action itself as context object, the connection ends when the action is
                // destroyed, so the captured pointer can't outlive it.
                QObject::connect(choice, &QAction::triggered, choice,
                                 [choice] { fSelect(choice); });
            }
        }
    } catch (const std::exception&) {
    }
}

// Applies a choice to every row, so rows that don't match lose an earlier selection or tick. The
// test follows the mode the menu was built with: equality ignoring case for frequent values,
// wildcard matching for patterns.
void fSelect(QAction* choice) {
    if (!choice) return;
    auto* list = qobject_cast<TSuperListView*>(choice->property("Owner").value<QObject*>());
    if (!list) return;
    try {
        const std::string text = RemoveAmpersands(FromQString(choice->text()));
        const int mode = choice->property("Tag").toInt();
        const int column = choice->property("GroupIndex").toInt();
        CoreLog("MainForm:fSelect Capt=" + text + ", mode=" + std::to_string(mode));
        list->FlushAll();
        list->setUpdatesEnabled(false);
        for (int r = 0; r < list->Model().Count(); ++r) {
            if (r % 10 == 0) KeepAlivePump();
            const std::string& value = list->Model().Row(r).Text(column);
            const bool match = mode == kFrequentValues ? SameText(value, text)
                                                       : MatchesPattern(value, text, MatchWildcard);
            if (list->CheckBoxes()) list->SetItemChecked(r, match);
            list->SetItemSelected(r, match);
        }
        list->setUpdatesEnabled(true);
    } catch (const std::exception&) {
        // Updates are turned on again here as well, or the list would stop repainting after an
        // exception.
        list->setUpdatesEnabled(true);
    }
}
