#pragma once
// The one list of the program's windows: every subsystem's window classes
// registered under their form ids, for the program and the screenshot tool.
void RegisterProgramForms();
