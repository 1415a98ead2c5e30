#include "ProgramForms.h"

#include "xForms2.h"

void RegisterProgramForms() {
    // Each window class joins here as its subsystem builds it, e.g.
    // RegisterFormClass(formid::MainForm, [] { return new TMainForm(); });
}
