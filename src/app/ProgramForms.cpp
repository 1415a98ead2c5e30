#include "ProgramForms.h"

#include "BackupToolFormUnit.h"
#include "CustRestoreFormUnit.h"
#include "xForms2.h"

void RegisterProgramForms() {
    // Each window class joins here as its subsystem builds it, e.g.
    // RegisterFormClass(formid::MainForm, [] { return new TMainForm(); });
    RegisterFormClass(formid::BackupTool, [] { return new TBackupToolForm(); });
    RegisterFormClass(formid::CustRestore, [] { return new TCustRestoreForm(); });
}
