#pragma once
// Whether a Wine server runs for a prefix: it would overwrite the hive files
// with its own registry when it ends. Safe from any thread.
#include <filesystem>

namespace win {

extern const char kWineServerReason[]; // why the registry is then read-only

bool WineServerRunning(const std::filesystem::path& prefix);

} // namespace win
