/*
 * Checks the window that restores or drops single entries of one backup set. Each test makes a set
 * by a removal, and Open reaches the window the way a user does, through the set's row in the
 * backup tool. The results are then read from outside the window: from the registry by ValueExists
 * and KeyExists, and from the files in the set's folder.
 */
#include "CustRestoreFormUnit.h"

#include "BackupFormsSupport.h"
#include "BackupToolFormUnit.h"
#include "Registry.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "xForms2.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

using namespace win;
using qstest::BackupFormTest;

namespace {

// Gives false both when the key cannot be opened and when it has no such value. The key is closed
// on each path that opened it.
bool ValueExists(HKEY root, const char* path, const char* name) {
    HKEY key = 0;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    std::vector<BYTE> data;
    const bool found = RegQueryValueRaw(key, name, &type, &data) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

bool KeyExists(HKEY root, const char* path) {
    HKEY key = 0;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Both are touched by RemoveWithBackup: it deletes the SketchPadTray value of the first key, under
// HKCU, and the whole second key, under HKLM.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kPhotoTidy =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PhotoTidy";

} // namespace

class CustRestoreFormTest : public BackupFormTest {
  protected:
    // Column 3 holds the set's ID, which is also the name of its folder, so the row is found by
    // looking for that ID in the folder path. The result is null if no custom restore window is
    // open, so callers assert on it first.
    TCustRestoreForm* Open(const std::string& folder) {
        TBackupToolForm* tool = ShowBackupTool();
        TSuperListView* list = ListOf(tool);
        list->FlushAll();
        for (int i = 0; i < list->Model().Count(); ++i)
            if (folder.find(list->Model().Row(i).Texts[3]) != std::string::npos) {
                list->setCurrentIndex(list->Model().index(i, 0));
                list->SetItemSelected(i, true);
            }
        tool->Customrestore1Click();
        return qobject_cast<TCustRestoreForm*>(FormById(formid::CustRestore));
    }
    // The list row whose name column (or caption) holds the text.
    static int RowWith(TSuperListView* list, const std::string& text) {
        // Looks for the text inside every column and gives the first row that has it, or -1.
        list->FlushAll();
        for (int i = 0; i < list->Model().Count(); ++i)
            for (const std::string& t : list->Model().Row(i).Texts)
                if (t.find(text) != std::string::npos) return i;
        return -1;
    }
};

TEST_F(CustRestoreFormTest, OneValueIsRestoredAndAnotherRemovedFromTheSet) {
    const std::string folder = RemoveWithBackup();
    TCustRestoreForm* form = Open(folder);
    ASSERT_NE(form, nullptr);
    TSuperListView* list = ListOf(form);
    const int run = RowWith(list, "SketchPadTray");
    ASSERT_GE(run, 0) << list->Model().Count();
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kRun, "SketchPadTray"));

    // Nothing checked: refused.
    form->findChild<QPushButton*>("RestoreBtn")->click();
    ASSERT_FALSE(Shown().empty());
    EXPECT_NE(Shown().back().find(Translation(lng::InsufficientInput, 50)), std::string::npos);

    list->SetItemChecked(run, true);
    form->findChild<QPushButton*>("RestoreBtn")->click();
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kRun, "SketchPadTray"));
    // The uninstall key was in the same set but not checked, so it must still be missing.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kPhotoTidy));
    EXPECT_EQ(Shown().back(), Translation(lng::InformationMessages, 12));

    // Remove every row of the uninstall key from the set; the Run value stays.
    const int count = list->Model().Count();
    // Each row is set to true or false, not just the wanted ones checked. This also clears the
    // check on the Run value, which would otherwise be removed from the set too.
    for (int i = 0; i < count; ++i)
        list->SetItemChecked(i,
                             list->Model().Row(i).Texts[0].find("PhotoTidy") != std::string::npos);
    form->findChild<QPushButton*>("RemoveBtn")->click();
    EXPECT_EQ(Shown().back(), Translation(lng::InformationMessages, 14));
    const std::string entries = demo_->Read(folder + "Entries.reg");
    EXPECT_EQ(entries.find("PhotoTidy"), std::string::npos);
    EXPECT_NE(entries.find("SketchPadTray"), std::string::npos);
    list->FlushAll();
    EXPECT_EQ(RowWith(list, "PhotoTidy"), -1);
    EXPECT_GE(RowWith(list, "SketchPadTray"), 0);
}

TEST_F(CustRestoreFormTest, TheHeaderFileIsShownAndABrokenEditIsRefused) {
    const std::string folder = RemoveWithBackup();
    TCustRestoreForm* form = Open(folder);
    ASSERT_NE(form, nullptr);
    // This tab shows the set's Index.dat as text, with the memo in place of the list.
    form->findChild<QTabBar*>("TabControl")->setCurrentIndex(2);
    auto* memo = form->findChild<QPlainTextEdit*>("Memo");
    auto* save = form->findChild<QPushButton*>("SaveBtn");
    EXPECT_TRUE(memo->isVisible());
    EXPECT_FALSE(ListOf(form)->isVisible());
    EXPECT_NE(memo->toPlainText().indexOf("[Header]"), -1);
    EXPECT_FALSE(save->isEnabled());

    // Kept to prove that the refused save left the file byte for byte as it was.
    const std::string index = demo_->Read(folder + "Index.dat");
    memo->setPlainText("no header at all");
    EXPECT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(demo_->Read(folder + "Index.dat"), index);
    EXPECT_FALSE(Shown().empty());

    // Reloading drops the edit and shows the file again, so there is nothing left to save.
    form->findChild<QPushButton*>("ReloadBtn")->click();
    EXPECT_NE(memo->toPlainText().indexOf("[Header]"), -1);
    EXPECT_FALSE(save->isEnabled());
}
