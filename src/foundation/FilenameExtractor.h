#pragma once
// The file paths written inside a free text (a command line with several
// paths, arguments and punctuation): every drive path read with a small
// state machine, trimmed where its extension most plausibly ends, with
// shorter variants added. Touches no file system.
#include "StringList.h"

#include <memory>
#include <string_view>

std::unique_ptr<TStringList> ExtractFileNames(std::string_view text);
