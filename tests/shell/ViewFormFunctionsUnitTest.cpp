/*
 * Checks the menus that offer the values found in a list column, and the choice of the row a
 * command works on. BuildColumnValueMenu fills submenus below entry_, and fSelect takes one of
 * their actions and selects the rows that match it. The fixture shows a registered test form and
 * works on the list of that form.
 */
#include "ViewFormFunctionsUnit.h"

#include "SuperListView.h"
#include "WindowTestSupport.h"
#include "xForms2.h"

#include <QAction>
#include <QMenu>

namespace {

using qstest::WindowTest;

// Returns the texts of one visible submenu. Hidden entries and entries without a submenu are
// passed over before counting, so group 0 is the first one a user could open.
std::vector<std::string> Choices(QMenu* entry, int group = 0) {
    std::vector<std::string> out;
    int g = 0;
    for (QAction* a : entry->actions()) {
        if (!a->isVisible() || !a->menu()) continue;
        if (g++ != group) continue;
        for (QAction* c : a->menu()->actions())
            out.push_back(c->text().toStdString());
    }
    return out;
}

// Searches all visible submenus and returns the first action with this exact text, or null.
QAction* Choice(QMenu* entry, const std::string& text) {
    for (QAction* a : entry->actions())
        if (a->isVisible() && a->menu())
            for (QAction* c : a->menu()->actions())
                if (c->text().toStdString() == text) return c;
    return nullptr;
}

class ViewFormTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterTestForm(formid::StartupManager);
        ASSERT_TRUE(ShowFormById(formid::StartupManager));
        list_ = ListViewOfForm(formid::StartupManager);
        // Several tests add equal rows on purpose, such as "common" three times, which would
        // otherwise be merged into one.
        list_->AllowDuplicateLines = true;
    }
    void Add(std::string caption, std::string sub = "x") {
        list_->AddItemValues(std::move(caption), {std::move(sub)});
        // Flushing after each row gives it its index at once, in the order of the calls.
        list_->FlushAll();
    }
    TSuperListView* list_ = nullptr;
    QMenu entry_;
};

TEST_F(ViewFormTest, FrequentValuesIgnoreCaseAndSelectEverySpelling) {
    Add("Alpha");
    Add("beta");
    Add("ALPHA");
    Add(std::string(50, 'L'));
    BuildColumnValueMenu(kFrequentValues, list_, &entry_);
    EXPECT_EQ(Choices(&entry_), (std::vector<std::string>{"Alpha", "beta"}))
        << "the spelling met first; 50 characters are never offered";
    // With check boxes on, choosing a value checks the matching rows as well as selecting them.
    // "Alpha" takes rows 0 and 2, whatever their case.
    list_->SetCheckBoxes(true);
    fSelect(Choice(&entry_, "Alpha"));
    EXPECT_TRUE(list_->Model().Row(0).Checked);
    EXPECT_TRUE(list_->Model().Row(2).Checked);
    EXPECT_FALSE(list_->Model().Row(1).Checked);
    EXPECT_TRUE(list_->ItemSelected(2));
    EXPECT_FALSE(list_->ItemSelected(1));
}

TEST_F(ViewFormTest, ManyDistinctValuesKeepOnlyTheFrequentOnesAndTheMenuIsBuiltOnce) {
    // Forty values occur once and one occurs three times. Among so many different values those met
    // once are left out, though a short list does offer them.
    for (int i = 0; i < 40; ++i)
        Add("value" + std::to_string(i));
    for (int i = 0; i < 3; ++i)
        Add("common");
    BuildColumnValueMenu(kFrequentValues, list_, &entry_);
    EXPECT_EQ(Choices(&entry_), std::vector<std::string>{"common"});
    // The action's address tells a kept menu from a rebuilt one: with 43 rows both times it stays,
    // and the 44th row makes new actions.
    QAction* before = Choice(&entry_, "common");
    BuildColumnValueMenu(kFrequentValues, list_, &entry_);
    EXPECT_EQ(Choice(&entry_, "common"), before) << "same row count: the same choices";
    Add("common");
    BuildColumnValueMenu(kFrequentValues, list_, &entry_);
    EXPECT_NE(Choice(&entry_, "common"), before) << "the list changed: rebuilt";
}

TEST_F(ViewFormTest, SimilarValuesOfferTheirSharedPattern) {
    for (const char* v :
         {"C:\\Program Files\\App\\one.exe", "C:\\Program Files\\App\\two.exe", "short"})
        Add(v);
    BuildColumnValueMenu(kSimilarValues, list_, &entry_);
    const std::vector<std::string> choices = Choices(&entry_);
    ASSERT_EQ(choices.size(), 1u);
    // Both paths agree up to the last backslash, and a star stands for the rest. "short" shares
    // nothing with them and stays unselected.
    EXPECT_EQ(choices[0], "C:\\Program Files\\App\\*");
    fSelect(Choice(&entry_, choices[0]));
    EXPECT_TRUE(list_->ItemSelected(0));
    EXPECT_TRUE(list_->ItemSelected(1));
    EXPECT_FALSE(list_->ItemSelected(2));
}

TEST_F(ViewFormTest, TheFocusedRowWinsOverTheLastSelectedOne) {
    EXPECT_EQ(FocusedOrSelectedRow(formid::StartupManager), -1);
    Add("a");
    Add("b");
    Add("c");
    // Takes the focus away, so that the selection has to decide: of rows 0 and 1 the later one is
    // returned.
    list_->setCurrentIndex(QModelIndex());
    list_->SetItemSelected(0, true);
    list_->SetItemSelected(1, true);
    EXPECT_EQ(FocusedOrSelectedRow(formid::StartupManager), 1);
    // NoUpdate moves the focus to row 2 and leaves the selection as it is, so the answer can
    // change only because of the focus.
    list_->selectionModel()->setCurrentIndex(list_->Model().index(2, 0),
                                             QItemSelectionModel::NoUpdate);
    EXPECT_EQ(FocusedOrSelectedRow(formid::StartupManager), 2);
    EXPECT_EQ(FocusedOrSelectedRow(4), -1) << "an id without a window";
}

} // namespace
