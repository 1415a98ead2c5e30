/*
 * Builds the tool window and the fixture that the window tests run on. SetUp installs the service
 * objects, a test registers a factory under a form id, and the window comes into being when the
 * form functions ask that factory for it. Registry, hooks, services and globals are shared by the
 * whole process, so TearDown has to put them back before the next test starts.
 */
#include "WindowTestSupport.h"

#include "CoreUnit.h"
#include "ListViewSorter.h"
#include "SettingsManagerUnit.h"
#include "ShellTestSupport.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "xForms2.h"

#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qstest {

TTestToolForm::TTestToolForm(const std::string& name, int columns, bool onTab) {
    setObjectName(QString::fromStdString(name));
    resize(500, 360);
    auto* layout = new QVBoxLayout(this);
    Menu = new QMenuBar(this);
    Menu->setObjectName("MainMenu1");
    layout->setMenuBar(Menu);
    // The list's parent is either the window itself or a tab page with its own layout; the
    // matching branch below must add the list to the same parent's layout.
    QWidget* listParent = this;
    if (onTab) {
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName("PageControl1");
        listParent = new QWidget(tabs);
        listParent->setLayout(new QVBoxLayout);
        tabs->addTab(listParent, "Page");
        layout->addWidget(tabs);
    }
    List = new TSuperListView(listParent);
    List->setObjectName("ListView");
    std::vector<std::string> captions;
    for (int c = 0; c < columns; ++c)
        captions.push_back("Column " + std::to_string(c));
    List->Model().SetColumns(captions);
    if (onTab)
        listParent->layout()->addWidget(List);
    else
        layout->addWidget(List);
    auto* panel = new QWidget(this);
    panel->setObjectName("ButtonPanel");
    panel->setFixedHeight(40);
    StartBtn = new QPushButton("Start", panel);
    StartBtn->setObjectName("StartBtn");
    StartBtn->setGeometry(0, 4, 75, 30);
    CloseBtn = new QPushButton("Close", panel);
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setGeometry(78, 4, 75, 30);
    layout->addWidget(panel);
    connect(List->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { dLwColClick(List, column); });
    // QHeaderView emits sectionClicked only for clickable sections, so the sort connection above
    // depends on this.
    List->horizontalHeader()->setSectionsClickable(true);
    // Comes last, when menu, list and buttons exist under their object names.
    FormCreated();
}

void WindowTest::SetUp() {
    Environment.ConfigDir = "C:\\Settings\\";
    qstest::InstallTestAppObjects("C:\\Settings\\");
}

// Windows and hooks go first, while the service objects still exist; the settings are the last
// service to go.
void WindowTest::TearDown() {
    ClearFormRegistry();
    ClearFormHooks();
    SetApplicationMainWindow(nullptr);
    AppObjects.Translator.reset();
    AppObjects.ListSorter.reset();
    AppObjects.Messaging.reset();
    AppObjects.Settings.reset();
    Translation.Clear();
    Environment.RunMode = 0;
    Environment.StartupPhase = 0;
    Environment.ConfigDir.clear();
    GlobalVars.LastShownForm = GlobalVars.LastToolForm = GlobalVars.PendingFrontForm = nullptr;
}

void WindowTest::RegisterTestForm(int formId, int columns, bool onTab) {
    // Dropping the first letter turns "TStartupManagerForm" into "StartupManagerForm". The factory
    // below copies the name, because it runs after this method has returned.
    const std::string name(FormClassName(formId).substr(1));
    RegisterFormClass(formId, [=] { return new TTestToolForm(name, columns, onTab); });
}

TTestToolForm* WindowTest::Form(int formId) {
    // The cast is unchecked: the id must belong to a factory that makes a TTestToolForm. A null
    // window stays null.
    return static_cast<TTestToolForm*>(FormById(formId));
}

} // namespace qstest
