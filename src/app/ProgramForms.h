#pragma once
// The one list of the program's windows: every subsystem's window classes
// registered under their form ids, for the program and the screenshot tool.
void RegisterProgramForms();
// The program's threads and the subsystems' parts of start-up and shut-down
// (the shell's threads, the registry manager's listers) put into the
// shell's hooks. Before MainBlock or InitApp runs.
void InstallProgramHooks();
