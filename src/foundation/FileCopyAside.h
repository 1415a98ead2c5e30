#pragma once
// Before a file the program owns is rewritten in a form that drops part of
// what it holds, a copy of it is kept beside it.
#include <string>
#include <string_view>

// Copies the file to "<file>.bak", or ".bak2" ... ".bak99" when that name is
// taken; an earlier copy is never replaced. The copy's name; empty when no
// copy could be made.
std::string KeepCopyOfFile(std::string_view path);
