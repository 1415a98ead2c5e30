#include "ProgramForms.h"

#include "CustFixFormUnit.h"
#include "RegViewFormUnit.h"
#include "xForms2.h"

void RegisterProgramForms() {
    // Each window class joins here as its subsystem builds it, e.g.
    // RegisterFormClass(formid::MainForm, [] { return new TMainForm(); });
    RegisterFormClass(formid::RegView, [] {
        TRegistryViewer& viewer = ProgramRegistryViewer();
        SetViewerContextFromProgram(viewer);
        return new TRegViewForm(viewer);
    });
    RegisterFormClass(formid::CustFix, [] { return new TCustFixForm(); });
}
