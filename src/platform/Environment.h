#pragma once
// The environment variables of the Windows system as a program started in
// the prefix sees them: Session Manager\Environment, HKCU\Environment and
// HKCU\Volatile Environment, with the variables Windows derives (SystemRoot,
// ProgramFiles, USERPROFILE ...) as Wine sets them.
#include "WinTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {

// A set of variables; names are case-insensitive and keep the spelling they
// were first given.
// Not synchronized: one thread at a time per object.
class TEnvironmentVars {
  public:
    void Set(std::string_view name, std::string value);
    const std::string* Find(std::string_view name) const;
    // One pass of Windows' rules: "%NAME%" of a known name becomes its value,
    // anything else (unknown names, a lone "%") stands as it is.
    std::string Expand(std::string_view text) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

  private:
    std::vector<std::pair<std::string, std::string>> items_;
};

using TEnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
std::string ExpandWith(std::string_view text, const TEnvLookup& lookup);

// Reads the variables from the registry of the opened system. `userName` is
// the host user's name, which Wine gives every program.
TEnvironmentVars BuildWindowsEnvironment(const std::string& userName);

// The variables of the current system, built on first use and again after
// RefreshEnvironment (the registry changed) or when another system is open.
std::shared_ptr<const TEnvironmentVars> CurrentEnvironment();
void RefreshEnvironment();

// Win32 forms. ExpandEnvironmentStrings gives the size of the result with
// its terminating zero; GetEnvironmentVariable the length of the value, 0
// when the variable is not set.
DWORD ExpandEnvironmentStrings(std::string_view source, std::string& result);
DWORD GetEnvironmentVariable(std::string_view name, std::string& value);

// The host user's name, as Wine gives it to Windows programs.
std::string HostUserName();

} // namespace win
