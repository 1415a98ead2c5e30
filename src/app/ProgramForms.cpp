#include "ProgramForms.h"

#include "RegCleanerFormUnit.h"
#include "RegCleanerResultsFormUnit.h"
#include "ScanReportFormUnit.h"
#include "xForms2.h"

void RegisterProgramForms() {
    // Each window class joins here as its subsystem builds it, e.g.
    // RegisterFormClass(formid::MainForm, [] { return new TMainForm(); });
    RegisterFormClass(formid::RegCleaner, [] { return new TRegCleanerForm(); });
    RegisterFormClass(formid::RegCleanerResults, [] { return new TRegCleanerResultsForm(); });
    RegisterFormClass(formid::ScanReport, [] { return new TScanReportForm(); });
}
