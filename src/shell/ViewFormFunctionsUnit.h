#pragma once
// The detail panel of the windows that show found registry entries (the
// registry viewer, form id 8, and the cleaner's results window, 112): the
// viewer's columns and its caption/value pairs, the focused row copied into
// the value fields, the viewer's button row, fast emptying of lists and
// trees, and the Select menu's choices of frequent and similar column values
// with the handler that selects the matching rows. A routine given an id it
// does not serve does nothing. GUI thread only.
#include <functional>
#include <string>

class QAction;
class QMenu;
class QTreeWidget;
class QAbstractItemView;
class TSuperListView;

inline constexpr int kDetailPairs = 21;

// The choice modes of BuildColumnValueMenu and the Tag of their entries.
inline constexpr int kFrequentValues = 1;
inline constexpr int kSimilarValues = 2;

int FocusedOrSelectedRow(int formId);
void UpdateDetailPanel(int formId);
// The results window shows column i's value of the row in its own control.
extern std::function<void(int column, const std::string& value)> ResultsDetailValueHook;

void ClearSuperListView(TSuperListView* list);
void ClearListView(QAbstractItemView* list);
void ClearSkinnedTreeView(QTreeWidget* tree);

// On the viewer's "TopPanel": "DetailLabel0".."20" and "DetailEdit0".."20".
void CreateDetailControls(int formId);
void FreeDetailControls(int formId);
void SetupViewerColumns(int formId);
void LayoutDetailPanel(int formId);
void LayoutButtonRow(int formId);

// Fills the entry's submenu with the choices of the list's columns; it is
// rebuilt only when the row count changed since.
void BuildColumnValueMenu(int mode, TSuperListView* list, QMenu* entry);
// A click on a choice: selects (and checks) the rows that match it.
void fSelect(QAction* choice);
