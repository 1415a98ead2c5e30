#pragma once
// Free routines that many windows share ("GF:" lines of the debug log).
// GUI thread only.
#include <string_view>

// The file is a language file of this program: at least 30000 bytes, and its
// header names this program and the language-file version it accepts.
bool IsValTrans(std::string_view fileName);
