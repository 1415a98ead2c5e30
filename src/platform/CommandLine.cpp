/*
 * Splits a command line into program and parameters, splits parameters into arguments, and quotes
 * single arguments. ParseCommandLine first settles where the program ends, by its quotes or by
 * asking the caller's file check, and hands the remaining text to SplitCommandLineArgs.
 * QuoteCommandLineArg follows the same backslash rules in reverse, so a change to one of the two
 * must be matched in the other. No state is kept between calls.
 */
#include "CommandLine.h"

namespace win {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// Only a dot after the last separator counts: "C:\v1.2\app" has no extension.
bool HasExtension(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    size_t dot = path.rfind('.');
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// The name as given, else with ".exe" added when it has no extension.
bool ExistsAsProgram(const std::string& candidate, const TFileExists& fileExists,
                     std::string& program) {
    if (fileExists(candidate)) {
        program = candidate;
        return true;
    }
    if (!HasExtension(candidate) && fileExists(candidate + ".exe")) {
        program = candidate + ".exe";
        return true;
    }
    return false;
}

} // namespace

// An argument is added even when it is empty, so "" in quotes gives an empty argument. A quote
// that is never closed runs to the end of the text.
std::vector<std::string> SplitCommandLineArgs(std::string_view s) {
    std::vector<std::string> args;
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        if (i >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < s.size() && (quoted || !IsBlank(s[i]))) {
            if (s[i] == '\\') {
                size_t n = 0;
                while (i < s.size() && s[i] == '\\')
                    ++n, ++i;
                // Three backslashes and a quote give one backslash and a literal quote. After an
                // even number the quote is not consumed here, so the next turn treats it as
                // opening or closing.
                if (i < s.size() && s[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (s[i] == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += s[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

TCommandLine ParseCommandLine(std::string_view commandLine, const TFileExists& fileExists) {
    TCommandLine result;
    std::string_view s = TrimLeft(commandLine);
    std::string_view rest;
    if (!s.empty() && s.front() == '"') {
        size_t close = s.find('"', 1);
        // Without a closing quote everything after the opening one is the program, and there are
        // no parameters.
        std::string_view inner = s.substr(1, close == std::string_view::npos ? s.npos : close - 1);
        rest = close == std::string_view::npos ? std::string_view() : s.substr(close + 1);
        std::string program(inner);
        result.Program = program;
        if (fileExists) result.Found = ExistsAsProgram(program, fileExists, result.Program);
    } else {
        size_t firstBlank = s.find_first_of(" \t");
        bool found = false;
        if (fileExists) {
            // Each turn extends the candidate to the next blank; the last one, with `end` at npos,
            // is the whole line. The shortest existing candidate wins.
            for (size_t end = firstBlank;; end = s.find_first_of(" \t", end + 1)) {
                std::string candidate(s.substr(0, end));
                if (ExistsAsProgram(candidate, fileExists, result.Program)) {
                    rest = end == std::string_view::npos ? std::string_view() : s.substr(end);
                    found = true;
                    break;
                }
                if (end == std::string_view::npos) break;
            }
        }
        result.Found = found;
        if (!found) {
            result.Program = std::string(s.substr(0, firstBlank));
            rest = firstBlank == std::string_view::npos ? std::string_view() : s.substr(firstBlank);
        }
    }
    result.Parameters = std::string(TrimLeft(rest));
    result.Args = SplitCommandLineArgs(result.Parameters);
    return result;
}

// Text without blanks or quotes is returned as it is, backslashes included, since they are special
// only before a quote. An empty argument needs the quotes, or it would vanish when split.
std::string QuoteCommandLineArg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled and one more escapes the quote: one backslash
            // and a quote become three and a quote.
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes would otherwise escape the closing quote: "C:\My Dir\" must end in two.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

} // namespace win
