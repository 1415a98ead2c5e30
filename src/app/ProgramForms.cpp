/*
 * Connects the program's windows and background threads to the framework that runs them, which
 * sees only form ids and hook slots. One function stores a factory for each form id; the other
 * fills the hook tables with functions that reach the registry manager's global listers and list
 * slots. Both only store callables for these, so windows, slots and listers come into being when
 * the framework calls back.
 */
#include "ProgramForms.h"

#include "BackupToolFormUnit.h"
#include "CoreUnit.h"
#include "CustFixFormUnit.h"
#include "CustRestoreFormUnit.h"
#include "MainFormUnit.h"
#include "RegCleanerFormUnit.h"
#include "RegCleanerResultsFormUnit.h"
#include "RegManagerThreadsUnit.h"
#include "RegViewFormUnit.h"
#include "ScanReportFormUnit.h"
#include "ShellThreadsUnit.h"
#include "xForms2.h"

// Each window class joins here as its subsystem builds it.
void RegisterProgramForms() {
    RegisterMainForm();
    RegisterFormClass(formid::RegCleaner, [] { return new TRegCleanerForm(); });
    RegisterFormClass(formid::RegCleanerResults, [] { return new TRegCleanerResultsForm(); });
    RegisterFormClass(formid::ScanReport, [] { return new TScanReportForm(); });
    // The viewer is a shared object handed over by reference, not made for the form. Its context
    // is set again each time the factory runs, before the form sees it.
    RegisterFormClass(formid::RegView, [] {
        TRegistryViewer& viewer = ProgramRegistryViewer();
        SetViewerContextFromProgram(viewer);
        return new TRegViewForm(viewer);
    });
    RegisterFormClass(formid::CustFix, [] { return new TCustFixForm(); });
    RegisterFormClass(formid::BackupTool, [] { return new TBackupToolForm(); });
    RegisterFormClass(formid::CustRestore, [] { return new TCustRestoreForm(); });
}

void InstallProgramHooks() {
    InstallShellThreadHooks();
    // These lambdas capture nothing and look at the globals when called, so the answer is the
    // state at that moment, not at installation.
    RegManagerIdleHooks.ListSlotsSetUp = [] { return RegManagerListSlots.IsSetUp(); };
    RegManagerIdleHooks.SetUpListSlots = [] { RegManagerListSlots.SetUp(); };
    RegManagerIdleHooks.ListersExist = [] { return RegManagerListers.Exists(); };
    RegManagerIdleHooks.CreateListers = [](bool isWin2000, bool isWinXP,
                                           const std::array<std::string, 4>& labels) {
        RegManagerListers.Create(isWin2000, isWinXP, labels);
    };
    RegManagerIdleHooks.RequestAllLists = [] { RegManagerListers.RequestAll(); };
    // Shutting down has two separate hooks, one to stop the listers and one to free the list
    // slots.
    CoreHooks.StopRegManagerThreads = &StopRegManagerListers;
    CoreHooks.FreeRegManagerListSlots = &FreeRegManagerListSlots;
}
