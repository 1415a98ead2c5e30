/*
 * Applies the operations of a parsed registry file to the registry, one after another. The order
 * matters: an open-key operation sets the key that the value operations after it write to, until
 * the next key operation replaces or closes it. An operation that fails is recorded with its line
 * and the loop goes on, so a file can take effect in part; nothing is rolled back.
 */
#include "RegFileImport.h"

#include "Registry.h"
#include "WindowsSystem.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace win {
namespace {

std::string CodeText(LONG code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "not found (2)";
    case ERROR_ACCESS_DENIED:
        return "access denied (5)";
    case ERROR_INVALID_PARAMETER:
        return "invalid parameter (87)";
    case ERROR_KEY_DELETED:
        return "the key was deleted (1018)";
    default:
        return "error " + std::to_string(code);
    }
}

// The key that the value lines below a key line go to.
class CurrentKey {
  public:
    ~CurrentKey() { Close(); }
    void Close() {
        // A root key is only borrowed from the operation; just the handles that RegCreateKeyEx
        // gave are closed here.
        if (owned_) RegCloseKey(key_);
        key_ = 0;
        owned_ = false;
        valid_ = false;
    }
    LONG Open(HKEY root, const std::string& path) {
        // The old key is let go before the new one is tried. If opening fails, no key is valid, so
        // the values below are reported instead of landing in the previous key.
        Close();
        if (path.empty()) {
            key_ = root;
            valid_ = true;
            return ERROR_SUCCESS;
        }
        HKEY k = 0;
        LONG rc = RegCreateKeyEx(root, path, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &k);
        if (rc != ERROR_SUCCESS) return rc;
        key_ = k;
        owned_ = valid_ = true;
        return rc;
    }
    bool Valid() const { return valid_; }
    HKEY Key() const { return key_; }

  private:
    HKEY key_ = 0;
    bool owned_ = false;
    bool valid_ = false;
};

} // namespace

TRegImportResult ImportRegText(std::string_view bytes) {
    TRegFileParse parse = ParseRegFile(bytes);
    TRegImportResult result;
    result.FileRead = parse.Recognised;
    // Lines the parser refused are reported along with failures from the registry; they don't keep
    // the good lines from being applied.
    result.Problems = std::move(parse.Problems);
    auto fail = [&](int line, const std::string& why) { result.Problems.push_back({line, why}); };
    if (const TWindowsSystem* system = CurrentSystem(); system && !parse.Ops.empty()) {
        // One clear reason beats a failure on every line.
        if (std::string status = system->RegistryStatus(); !status.empty()) {
            fail(0, "nothing was imported: " + status);
            return result;
        }
    }

    CurrentKey current;
    int keyLine = 0;
    for (const TRegFileOp& op : parse.Ops) {
        switch (op.Kind) {
        case TRegFileOpKind::OpenKey: {
            keyLine = op.Line;
            LONG rc = current.Open(op.Root, op.KeyPath);
            if (rc == ERROR_SUCCESS)
                ++result.Applied;
            else
                fail(op.Line, "the key could not be created: " + CodeText(rc));
            break;
        }
        case TRegFileOpKind::DeleteKey: {
            // The open key may lie inside the tree about to go, so its handle is given up first.
            current.Close();
            // Unlike for a value below, "not found" counts as a problem here: only success raises
            // Applied.
            LONG rc = RegDeleteKeyTree(op.Root, op.KeyPath);
            if (rc == ERROR_SUCCESS)
                ++result.Applied;
            else
                fail(op.Line, "the key could not be deleted: " + CodeText(rc));
            break;
        }
        case TRegFileOpKind::SetValue:
        case TRegFileOpKind::DeleteValue: {
            if (!current.Valid()) {
                fail(op.Line,
                     "the key of line " + std::to_string(keyLine) + " could not be opened");
                break;
            }
            if (op.Kind == TRegFileOpKind::SetValue) {
                LONG rc = RegSetValueRaw(current.Key(), op.ValueName, op.Type, op.Data);
                if (rc == ERROR_SUCCESS)
                    ++result.Applied;
                else
                    fail(op.Line, "the value could not be written: " + CodeText(rc));
            } else {
                LONG rc = RegDeleteValue(current.Key(), op.ValueName);
                // A value that is already absent is in the state the line asks for, so it counts
                // as applied.
                if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
                    ++result.Applied;
                else
                    fail(op.Line, "the value could not be deleted: " + CodeText(rc));
            }
            break;
        }
        }
    }
    std::stable_sort(
        result.Problems.begin(), result.Problems.end(),
        [](const TRegFileProblem& a, const TRegFileProblem& b) { return a.Line < b.Line; });
    return result;
}

TRegImportResult ImportRegFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        TRegImportResult r;
        // FileRead stays false here, which tells callers that the file was never looked into.
        r.Problems.push_back({0, "the file \"" + file.string() + "\" cannot be read"});
        return r;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return ImportRegText(bytes.str());
}

} // namespace win
