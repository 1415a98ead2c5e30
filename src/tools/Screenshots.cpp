// Renders every window the program has so far, on the offscreen platform and
// the demo system, into <folder>/<window>.png with its English texts: how a
// reviewer sees the windows without running the program.
#include "BackupTool.h"
#include "BackupToolFormUnit.h"
#include "CoreUnit.h"
#include "CustFixForm2Unit.h"
#include "CustFixFormUnit.h"
#include "FileToolsUnit.h"
#include "GuardedApplication.h"
#include "GuiDispatcher.h"
#include "MessagingManagerUnit.h"
#include "NillFormUnit.h"
#include "ProgramForms.h"
#include "RegCleanerFormUnit.h"
#include "RegCleanerSession.h"
#include "RegViewFormUnit.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "WindowsSystem.h"
#include "xForms2.h"

#include <QPixmap>
#include <QTableView>
#include <QTextEdit>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool Save(QWidget* window, const std::filesystem::path& folder, const std::string& name) {
    QCoreApplication::processEvents();
    const QPixmap shot = window->grab();
    const std::filesystem::path file = folder / (name + ".png");
    if (shot.isNull() || !shot.save(QString::fromStdString(file.string()))) {
        std::fprintf(stderr, "Screenshots: %s could not be written\n", file.c_str());
        return false;
    }
    std::printf("Screenshots: %s (%dx%d)\n", file.c_str(), shot.width(), shot.height());
    return true;
}

// The info box under a window, with a line of every kind.
bool SaveInfoBox(const std::filesystem::path& folder) {
    QWidget owner;
    owner.setObjectName("InfoBoxOwner");
    owner.setGeometry(100, 100, 640, 200);
    owner.show();
    TMessagingManager& messaging = *AppObjects.Messaging;
    messaging.ShowInfo(&owner, Translation(lng::InformationMessages, 1));
    messaging.ShowNotice(&owner, Translation(lng::InformationMessages, 2));
    messaging.ShowWarning(&owner, Translation(lng::InsufficientInput, 1));
    messaging.ShowError(&owner, Translation(lng::ErrorMessages, 1));
    TInfoBox* box = messaging.FindInfoBox(&owner, false);
    if (!box || !box->Host()) {
        std::fprintf(stderr, "Screenshots: no info box was shown\n");
        return false;
    }
    box->Host()->resize(640, 160);
    const bool ok = Save(box->Host(), folder, "InfoBox");
    messaging.HideAll(true);
    return ok;
}

constexpr const char* kRegistrySample = "Registry cleaner: missing programs";

// Backup sets for the backup windows to list: copies only, nothing of the
// demo system is deleted; the sets are taken away again afterwards.
std::vector<std::string> MakeSampleBackupSets() {
    std::vector<std::string> sets;
    auto make = [&](const char* description, int type, auto&& fill) {
        TBackupTool tool(Translation(lng::Size, 1), Translation(lng::Size, 2),
                         Translation(lng::Size, 3), Translation(lng::Size, 4), 0);
        if (!tool.CreateBackup(Environment.BackupDir, description, ProductInfo.ProductName,
                               ProductInfo.ProgVersion, type))
            return;
        fill(tool);
        sets.push_back(tool.GetBackupFolder());
    };
    const std::string run = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    make(kRegistrySample, 9, [&](TBackupTool& tool) {
        tool.BackupKey(
            "HKEY_LOCAL_"
            "MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PhotoTidy");
        tool.BackupValue(run, "SketchPadTray");
    });
    make("Startup entries and their files", 110, [&](TBackupTool& tool) {
        tool.BackupValue(run, "SketchPadTray");
        tool.BackupFile(Environment.AppDir + "Languages\\English.lng");
    });
    make("Settings before the update", 105,
         [&](TBackupTool& tool) { tool.BackupFolder(Environment.ConfigDir, true, nullptr); });
    return sets;
}

void RemoveSampleBackupSets(const std::vector<std::string>& sets) {
    for (const std::string& set : sets) {
        DeleteFolderContents(set);
        TryRemoveDir(WithoutTrailingBackslash(set));
    }
}

// The backup tool on its sets, then the custom restore on the first one.
int SaveBackupWindows(const std::filesystem::path& folder) {
    int failures = 0;
    if (!ShowFormById(formid::BackupTool, -1)) return 1;
    auto* tool = qobject_cast<TBackupToolForm*>(FormById(formid::BackupTool));
    if (!tool) return 1;
    tool->resize(760, 440);
    TSuperListView* list = tool->findChild<TSuperListView*>("ListView");
    list->FlushAll();
    // The listing's order follows the sets' random IDs: pick the set by name.
    for (int i = 0; i < list->Model().Count(); ++i)
        if (list->Model().Row(i).Texts[0] == kRegistrySample) {
            list->setCurrentIndex(list->Model().index(i, 0));
            list->SetItemSelected(i, true);
        }
    failures += !Save(tool, folder, "BackupToolForm");
    tool->Customrestore1Click();
    if (QWidget* custom = FormById(formid::CustRestore); custom && custom->isVisible()) {
        custom->resize(720, 420);
        failures += !Save(custom, folder, "CustRestoreForm");
        custom->hide();
    } else {
        std::fprintf(stderr, "Screenshots: the custom restore window did not open\n");
        ++failures;
    }
    tool->hide();
    return failures;
}

// The cleaner's results and report exist only after a scan: a normal scan of
// the demo system fills them. Nothing is removed.
bool SaveCleanerScan(const std::filesystem::path& folder) {
    if (!ShowFormById(formid::RegCleaner, -1)) return false;
    auto* options = qobject_cast<TRegCleanerForm*>(FormById(formid::RegCleaner));
    if (!options) return false;
    SelectNormal(options->Session().Options());
    options->ShowOptions();
    // The scanner threads reach the windows through the event loop.
    InstallGuiDispatcher();
    options->StartBtnClick();
    while (!options->Session().Finished() || options->Session().ThreadsAlive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    RemoveGuiDispatcher();
    QCoreApplication::processEvents();
    bool ok = true;
    for (const int id : {formid::RegCleanerResults, formid::ScanReport}) {
        QWidget* window = FormById(id);
        if (!window || !window->isVisible()) {
            std::fprintf(stderr, "Screenshots: form %d was not shown by the scan\n", id);
            ok = false;
            continue;
        }
        ok = Save(window, folder, window->objectName().toStdString()) && ok;
        window->hide();
    }
    return ok;
}

// The session's host of a raw scan: the groups go to the viewer.
class TViewerScanHost : public TWindowRunHost<TScanSessionHost> {
  public:
    TViewerScanHost(QWidget* window, TRegistryViewer& viewer)
        : TWindowRunHost(window), viewer_(viewer) {}
    void AddRawGroup(std::unique_ptr<TRegCleanerDataList> group) override {
        viewer_.AddRawGroup(*group);
    }
    void ScanStarted(int threads) override { viewer_.ScanStarted(threads); }
    void CountersChanged(int keys, int values) override { viewer_.CountersChanged(keys, values); }
    void ThreadFinished(int running) override { viewer_.ThreadFinished(running); }
    void ScanEnded(bool) override { viewer_.ScanEnded(); }
    int AskBackupMode() override { return 1; }

  private:
    TRegistryViewer& viewer_;
};

// The custom fix hand-over without questions: no backup set.
class TQuietViewerHost : public TWindowRunHost<TViewerHost> {
  public:
    using TWindowRunHost::TWindowRunHost;
    int AskBackupMode() override { return 1; }
    bool CustomFixAllowed() override { return true; }
};

// The registry viewer after a raw scan of the demo system, and its custom
// fix window over the rows the scan listed.
int SaveRegistryViewer(const std::filesystem::path& folder) {
    if (!ShowFormById(formid::RegView)) return 1;
    auto* viewer = static_cast<TRegViewForm*>(FormById(formid::RegView));
    TCleanerResults results;
    TViewerScanHost host(viewer, viewer->Viewer());
    TRegCleanerSession session(results, host);
    TCleanerOptions& options = session.Options();
    options.Structured = false;
    options.Checked.assign(options.CategoryTexts.size(), false);
    for (std::size_t i = 1; i < options.Checked.size(); ++i)
        options.Checked[i] = true;
    if (!viewer->Viewer().PrepareScan(true) || !session.Start()) {
        std::fprintf(stderr, "Screenshots: the raw scan did not start\n");
        return 1;
    }
    for (int i = 0; i < 3000 && (!session.Finished() || session.ThreadsAlive()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    viewer->ShowProgress();
    viewer->resize(900, 600);
    // The first row focused, so the detail panel shows it.
    if (auto* list = viewer->findChild<QTableView*>("ListView")) list->selectRow(0);
    int failures = !Save(viewer, folder, "RegViewForm");
    for (int i = 0; i < viewer->Viewer().RowCount(); ++i)
        viewer->Viewer().SetChecked(i, true);
    CreateFormById(formid::CustFix);
    auto* fix = static_cast<TCustFixForm*>(FormById(formid::CustFix));
    TQuietViewerHost fixHost(viewer);
    if (viewer->Viewer().PrepareCustomFix(fixHost, fix->Walk()) &&
        ShowFormById(formid::CustFix, formid::RegView))
        failures += !Save(fix, folder, "CustFixForm");
    else
        ++failures;
    fix->hide();

    // The results' custom fix window over the same findings as a tree.
    TResultsObserverList observers;
    results.SetObserver(&observers);
    results.Reset();
    for (int i = 0; i < viewer->Viewer().RowCount(); ++i) {
        const TRegCleanerDataItem& item = viewer->Viewer().Row(i).Item;
        auto group = std::make_unique<TRegCleanerDataList>(10);
        group->Add(item);
        results.AddGroup(std::move(group), item.Kind, item.Key, item.ValueName);
    }
    {
        TCustFixForm2 fix2(results, observers, nullptr);
        results.ForEachNode([&](TResultNode& node) {
            if (node.Level == 2 && !node.Text.empty()) fix2.Walk().AddNode(&node);
        });
        fix2.resize(640, 460);
        fix2.show();
        failures += !Save(&fix2, folder, "CustFixForm2");
        fix2.hide();
    }
    results.SetObserver(nullptr);
    viewer->hide();
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: Screenshots <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    if (!win::OpenStartupSystem()) {
        std::fprintf(stderr, "Screenshots: no Windows system could be opened\n");
        return 1;
    }
    int failures = 0;
    {
        TGuardedApplication app(argc, argv);
        InstallWindowFramework();
        RegisterProgramForms();
        InitApp();
        if (ApplicationTerminated()) return 1;
        AppObjects.Messaging->UseInfoBoxes = 1;
        int shown = 0;
        const std::vector<std::string> sets = MakeSampleBackupSets();
        for (int id : KnownFormIds()) {
            // Shown below: the backup windows on sets, the cleaner's results
            // and report after the scan that fills them, the viewer and its fix
            // window over the rows of a raw scan.
            if (!FormClassRegistered(id) || id == formid::BackupTool || id == formid::CustRestore ||
                id == formid::RegCleanerResults || id == formid::ScanReport ||
                id == formid::RegView || id == formid::CustFix)
                continue;
            if (!ShowFormById(id, -1)) {
                std::fprintf(stderr, "Screenshots: form %d could not be shown\n", id);
                ++failures;
                continue;
            }
            QWidget* window = FormById(id);
            const std::string name = window->objectName().toStdString();
            failures += !Save(window, folder, name.empty() ? "Form" + std::to_string(id) : name);
            window->hide();
            ++shown;
        }
        if (FormClassRegistered(formid::BackupTool)) {
            failures += SaveBackupWindows(folder);
            shown += 2;
        }
        RemoveSampleBackupSets(sets);
        std::printf("Screenshots: %d registered window(s)\n", shown);
        failures += SaveRegistryViewer(folder);
        failures += !SaveInfoBox(folder);
        failures += !SaveCleanerScan(folder);
        FreeAllForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetCoreState();
    }
    win::InstallSystem(nullptr);
    return failures == 0 ? 0 : 1;
}
