// The Remove and Fix runs of the results: one backup set, then for each
// entry its backup and, only when that succeeded, its deletion or change.
#include "CleanerResults.h"

#include "AnsiText.h"
#include "FastRegistry.h"
#include "RegCleanerRules.h"
#include "Registry.h"
#include "StringToolsUnit.h"

#include <unordered_set>

namespace {

// The entries write a key's default value as "@", while the raw registry calls name it by an empty
// string. Passing "@" on would address a value really called that.
std::string RegistryName(std::string_view valueName) {
    return valueName == "@" ? std::string() : std::string(valueName);
}

// What a failed registry call means; the shell's error texts replace these
// once a translator is there.
std::string ErrorText(int code) {
    // 2 and 5 are the Windows codes for a missing item and for denied access. A number without its
    // own text still shows, so 1018 gives "error 1018".
    switch (code) {
    case 2:
        return "not found (2)";
    case 5:
        return "access denied (5)";
    case kResultNotOpened:
        return "the key could not be opened";
    case kResultValueMissing:
        return "the value does not exist";
    case kResultUnexpected:
        return "unexpected error";
    default:
        return "error " + std::to_string(code);
    }
}

} // namespace

// One Remove or Fix run: the tool, the counter of fixes and the failure that
// stops it.
struct TCleanerResults::TRun {
    // References only, so a run must end before the results, the host and the tool do. Both
    // callers keep it on the stack.
    TCleanerResults& Owner;
    TResultsRunHost& Host;
    TBackupTool& Tool;
    // Read by Fixable and ProcessProblem but not by ApplyFix, which is why ProcessNodeByMode can
    // apply fixes while this stays false.
    bool FixWanted = false;
    // Counted by the callers of ApplyFix in a full run and shown in the summary of Fix.
    int Fixed = 0;
    bool Stopped = false; // a backup failed: nothing more is changed

    TRun(TCleanerResults& owner, TResultsRunHost& host, TBackupTool& tool)
        : Owner(owner), Host(host), Tool(tool) {}

    std::string KeyMarker() const { return Owner.texts_.Text("Registry Data.1"); }

    // Callers return right after this, before touching the registry. Stopped then keeps the
    // remaining entries of the run from being changed.
    void BackupFailed(const std::string& what) {
        std::string text = Owner.texts_.Format("Error Messages.60", what);
        if (!Tool.LastError().empty()) text += "\r\n" + Tool.LastError();
        Host.ShowError(text);
        Stopped = true;
    }

    // An entry counts as a whole key either by its flag or because its value name is the marker
    // text. The distinction matters: for a key entry RemoveEntry deletes the key, not one value.
    bool IsValueItem(const TRegCleanerDataItem& item) const {
        return !item.KeyOnly && item.ValueName != KeyMarker();
    }

    // True when the entry is gone (or was already).
    bool RemoveEntry(const TRegCleanerDataItem& item) {
        if (IsValueItem(item)) {
            // An earlier entry may have taken this value away already, for example by deleting its
            // key. Reporting success lets the node leave the list.
            if (!Tool.ValueExists(item.Key, item.ValueName)) return true;
            if (!Tool.BackupValue(item.Key, item.ValueName)) {
                BackupFailed(item.Key + ":" + item.ValueName);
                return false;
            }
            // A failed deletion is reported but, unlike a failed backup, does not set Stopped, so
            // the run goes on with the next entry.
            const int code = Tool.DeleteValue(item.Key, item.ValueName);
            if (code == 0) return true;
            Host.ShowError(Owner.texts_.Format("Error Messages.95",
                                               item.Key + " : " + item.ValueName, ErrorText(code)));
            return false;
        }
        if (!Tool.KeyExists(item.Key)) return true;
        if (!Tool.BackupKey(item.Key)) {
            BackupFailed(item.Key);
            return false;
        }
        const int code = Tool.DeleteKey(item.Key);
        if (code == 0) return true;
        Host.ShowError(Owner.texts_.Format("Error Messages.95", item.Key, ErrorText(code)));
        return false;
    }

    // The value renamed to newName: same kind and bytes, written and checked
    // before the old one is deleted.
    bool RenameValue(const TRegCleanerDataItem& item, const std::string& newName) {
        const std::string what = item.Key + " : " + item.ValueName;
        const auto failed = [&](const std::string& slot, const std::string& reason) {
            Host.ShowError(Owner.texts_.Format(slot, what, reason));
            return false;
        };
        // Value names ignore case, so "C:\App\a.dll" and "c:\app\A.DLL" are one value. Writing the
        // new name and then deleting the old one would destroy it.
        if (SameText(RegistryName(newName), RegistryName(item.ValueName)))
            return failed("Error Messages.97", "the new name is the old one");
        // A value that already has the new name is about to be overwritten, so it needs its own
        // backup. ApplyFix has already backed up the value under the old name.
        if (Tool.ValueExists(item.Key, newName) && !Tool.BackupValue(item.Key, newName)) {
            BackupFailed(item.Key + ":" + newName);
            return false;
        }
        TFastRegistry reg;
        if (!reg.OpenKey(item.Key, false))
            return failed("Error Messages.97", ErrorText(kResultNotOpened));
        win::DWORD type = 0;
        std::vector<win::BYTE> bytes;
        // Type and bytes are copied raw, so an expandable string or binary data is not converted
        // on its way to the new name.
        long code =
            win::RegQueryValueRaw(reg.CurrentKey(), RegistryName(item.ValueName), &type, &bytes);
        if (code != 0) return failed("Error Messages.97", ErrorText(static_cast<int>(code)));
        code = win::RegSetValueRaw(reg.CurrentKey(), RegistryName(newName), type, bytes);
        win::DWORD writtenType = 0;
        std::vector<win::BYTE> written;
        if (code == 0)
            code = win::RegQueryValueRaw(reg.CurrentKey(), RegistryName(newName), &writtenType,
                                         &written);
        // The new value is read back and compared before anything is deleted. If it differs, the
        // old value is still in place; a mismatch without an error code is reported as
        // kResultUnexpected.
        if (code != 0 || writtenType != type || written != bytes)
            return failed("Error Messages.97",
                          ErrorText(code != 0 ? static_cast<int>(code) : kResultUnexpected));
        const int deleted = Tool.DeleteValue(item.Key, item.ValueName);
        // Checks that the old value is really gone even when the deletion reports success. On
        // failure here both names exist.
        if (deleted != 0 || Tool.ValueExists(item.Key, item.ValueName))
            return failed("Error Messages.95",
                          ErrorText(deleted != 0 ? deleted : kResultUnexpected));
        return true;
    }

    // True when the fix text was written.
    bool ApplyFix(const TRegCleanerDataItem& item, const std::string& fixText) {
        // Refuses without a message when the entry has no reference, is a key or no longer exists.
        // In a Fix run the caller then falls back to removal.
        if (item.Reference.Location == 0 || !IsValueItem(item) ||
            !Tool.ValueExists(item.Key, item.ValueName))
            return false;
        if (!Tool.BackupValue(item.Key, item.ValueName)) {
            BackupFailed(item.Key + ":" + item.ValueName);
            return false;
        }
        // With 2 the path stands in the value's data, so only the data is written. With 1 the path
        // is the value's name, which can be changed only by making a new value and deleting the
        // old one.
        if (item.Reference.Location == 2) {
            const int code = Tool.WriteTextValue(item.Key, item.ValueName, fixText);
            if (code == 0) return true;
            Host.ShowError(Owner.texts_.Format("Error Messages.97",
                                               item.Key + " : " + item.ValueName, ErrorText(code)));
            return false;
        }
        if (item.Reference.Location == 1) return RenameValue(item, fixText);
        return false; // the key's own name is not rewritten
    }

    // Start menu order and history entries are not repaired but removed, even in a Fix run.
    bool Fixable(const TRegCleanerDataItem& item) const {
        return FixWanted && item.Kind != pkStartMenuOrder && item.Kind != pkHistory;
    }

    // Fix or remove one entry; true when it is dealt with.
    bool FixOrRemove(const TRegCleanerDataItem& item) {
        if (Fixable(item)) {
            const std::string fixText = Owner.AutomaticFixText(item);
            if (!fixText.empty() && ApplyFix(item, fixText)) {
                ++Fixed;
                return true;
            }
            // ApplyFix may have returned false because its backup failed. Going on to RemoveEntry
            // would continue with a run that has been stopped.
            if (Stopped) return false;
        }
        return RemoveEntry(item);
    }

    // A problem: when one of its items was fixed the problem is repaired and
    // its related entries stay as they are; otherwise every item goes.
    bool ProcessProblem(TResultNode& node) {
        // Repair and removal are two passes over the same copied live items, since removal depends
        // on the outcome of the whole first pass.
        std::vector<TRegCleanerDataItem> items;
        for (int i = 0; i < node.Group->Count(); ++i) {
            TRegCleanerDataItem item;
            node.Group->Get(i, item);
            if (!item.Deleted) items.push_back(std::move(item));
        }
        bool anyFixed = false;
        if (FixWanted)
            for (const TRegCleanerDataItem& item : items) {
                if (Stopped || Owner.aborted_) return false;
                if (!Fixable(item)) continue;
                const std::string fixText = Owner.AutomaticFixText(item);
                if (!fixText.empty() && ApplyFix(item, fixText)) {
                    // The pass does not end at the first success: two repairable items in one
                    // problem raise Fixed by 2.
                    ++Fixed;
                    anyFixed = true;
                }
            }
        if (anyFixed) return true;
        bool all = true;
        for (const TRegCleanerDataItem& item : items) {
            if (Stopped || Owner.aborted_) return false;
            // RemoveEntry has to stand on the left. With "all" first, one failure would
            // short-circuit the expression and the remaining items would not be tried.
            all = RemoveEntry(item) && all;
            Host.KeepAlive();
        }
        return all && !Stopped;
    }

    // Finished nodes are only noted in handedBack, not deleted, because this loop and the list in
    // RunSelected still use them. A node that failed stays out and so remains in the tree.
    void Process(TResultNode& node, std::vector<TResultNode*>& handedBack) {
        if (Stopped || Owner.aborted_) return;
        if (node.Level <= 1) {
            for (std::size_t i = 0; i < node.Children.size(); ++i) {
                Process(*node.Children[i], handedBack);
                // True at 9, 19, 29 and so on, so messages are processed after each tenth child.
                if (i % 10 == 9) Host.KeepAlive();
            }
        } else if (node.Level == 2 && node.Group) {
            if (ProcessProblem(node)) handedBack.push_back(&node);
        } else if (node.Level == 3 && !node.Item.Deleted) {
            if (FixOrRemove(node.Item)) handedBack.push_back(&node);
        }
    }
};

std::string TCleanerResults::AutomaticFixText(const TRegCleanerDataItem& item) const {
    const std::string referenced = ChooseBetterPath(item.ValueName, item.Data);
    if (referenced.empty()) return {};
    std::string moved = FindMovedTarget(referenced, context_.Places);
    // A search that ends at the same path repairs nothing. Returned as a fix, it would be written
    // and counted although the entry had not changed.
    if (SameText(moved, referenced)) moved.clear();
    return moved;
}

bool TCleanerResults::Remove(TResultsRunHost& host) {
    return RunSelected(host, false);
}

bool TCleanerResults::Fix(TResultsRunHost& host) {
    return RunSelected(host, true);
}

bool TCleanerResults::RunSelected(TResultsRunHost& host, bool fix) {
    // An Abort left over from an earlier run would otherwise end this one before its first node.
    aborted_ = false;
    std::vector<std::string> errors;
    if (CollectSelected()->CountLiveWithKey() == 0)
        errors.push_back(texts_.Text("InsufficientInput.40"));
    // KeepAlive processes GUI messages during a run, so a second start can arrive here while the
    // first is still working.
    if (scanRunning_ || runActive_) errors.push_back(texts_.Text("InsufficientInput.5"));
    if (!errors.empty()) {
        host.ShowInputErrors(errors);
        return false;
    }
    // Nothing has been changed up to the creation of the backup set, so refusal or cancelling at
    // any of these questions needs no cleaning up.
    if (!host.PermissionGranted()) return false;
    const int backupMode = host.AskBackupMode();
    if (backupMode == 2) return false;
    std::string description;
    if (backupMode == 0) {
        const std::optional<std::string> asked = host.AskBackupDescription(context_.Caption);
        if (!asked) return false;
        description = *asked;
    }

    TBackupTool tool(texts_.Text("Size.1"), texts_.Text("Size.2"), texts_.Text("Size.3"),
                     texts_.Text("Size.4"), static_cast<std::uint8_t>(backupMode == 1 ? 1 : 0));
    TRun run(*this, host, tool);
    run.FixWanted = fix;
    if (backupMode == 0) {
        bool created = false;
        // Creation can fail by exception or by returning false. Both end here, so a run with
        // backup does not reach the registry without its set.
        try {
            created = run.Tool.CreateBackup(context_.BackupDir, description, context_.ProductName,
                                            context_.ProgramVersion, 9);
        } catch (const EInOutError& error) {
            host.ShowError(error.what());
            return false;
        }
        if (!created) {
            host.ShowError(run.Tool.LastError());
            return false;
        }
    }

    runActive_ = true;
    // The destructor clears the flag on each way out, exceptions included. If it stayed set, the
    // window could not hide and further runs would be refused.
    struct TActiveGuard {
        bool& Flag;
        ~TActiveGuard() { Flag = false; }
    } guard{runActive_};

    // The order is fixed before the work starts. The pointers stay valid because finished nodes
    // are deleted only after the loop. Progress counts all nodes, selected or not.
    std::vector<TResultNode*> order;
    ForEachNode([&order](TResultNode& node) { order.push_back(&node); });
    const int max = static_cast<int>(order.size());
    std::unordered_set<const TResultNode*> selected;
    for (TResultNode* node : order)
        if (node->Selected) selected.insert(node);
    std::vector<TResultNode*> handedBack;
    for (int i = 0; i < max && !aborted_ && !run.Stopped; ++i) {
        host.Progress(i + 1, max);
        host.KeepAlive();
        TResultNode* node = order[static_cast<std::size_t>(i)];
        if (!node->Selected) continue;
        // With a problem and one of its entries both selected, the problem's turn covers the
        // entry. Without this check the entry would be processed a second time.
        bool underSelected = false;
        for (const TResultNode* up = node->Parent; up && !underSelected; up = up->Parent)
            underSelected = selected.count(up) > 0;
        if (underSelected) continue; // handled with its selected ancestor
        run.Process(*node, handedBack);
    }
    // Also done after an abort or a failed backup: what was dealt with until then leaves the tree,
    // and the rest stays for another run.
    DeleteNodesOnce(handedBack);
    host.Progress(max, max);
    const std::string statusText = UpdateCounts();
    (void)statusText;

    std::string summary;
    if (fix)
        run.Tool.FormatSummary(1, texts_.Text("InformationMessages.36"), run.Fixed, summary);
    else
        run.Tool.FormatSummary(0, texts_.Text("InformationMessages.32"), 0, summary);
    host.ShowSummary(summary);
    // The summary appears for a stopped run too; only this result tells the caller that the end
    // was not reached.
    return !aborted_ && !run.Stopped;
}

bool TCleanerResults::ProcessNodeByMode(TResultNode& node, TBackupTool& tool, int mode,
                                        const std::string& fileReferenceText,
                                        const std::string& fixText, TResultsRunHost& host,
                                        TIgnoreListHandler* ignoreList) {
    TRun run(*this, host, tool);
    // Handles one item in the given mode. An unknown mode, or mode 3 without a list, changes
    // nothing and gives false.
    const auto one = [&](const TRegCleanerDataItem& item) {
        switch (mode) {
        case 0: {
            const std::string automatic = AutomaticFixText(item);
            if (automatic.empty()) {
                host.ShowError(texts_.Format("Error Messages.99", fileReferenceText));
                return false;
            }
            return run.ApplyFix(item, automatic);
        }
        case 1:
            return run.ApplyFix(item, fixText);
        case 2:
            return run.RemoveEntry(item);
        case 3:
            if (!ignoreList) return false;
            // A value is ignored by key and value name, so other values of that key can still be
            // reported; a key entry is ignored by its key alone.
            return run.IsValueItem(item) ? ignoreList->AddKeyPlusText(item.Key, item.ValueName)
                                         : ignoreList->AddKey(item.Key);
        default:
            return false;
        }
    };
    bool result = false;
    if (node.Level <= 1) {
        for (std::size_t i = 0; i < node.Children.size() && !run.Stopped; ++i) {
            result = ProcessNodeByMode(*node.Children[i], tool, mode, fileReferenceText, fixText,
                                       host, ignoreList);
            if (i % 10 == 9) host.KeepAlive();
        }
    } else if (node.Level == 2 && node.Group) {
        // A problem is handled through the items of its Group, not through its entry nodes. With
        // no live item the result stays false.
        for (int i = 0; i < node.Group->Count() && !run.Stopped; ++i) {
            TRegCleanerDataItem item;
            node.Group->Get(i, item);
            if (!item.Deleted) result = one(item);
        }
    } else if (node.Level == 3 && !node.Item.Deleted) {
        result = one(node.Item);
    }
    return result;
}

void TCleanerResults::NeverShowAgain(TIgnoreListHandler& ignoreList, TResultsRunHost& host) {
    if (runActive_) return;
    // ProcessNodeByMode requires a tool, but mode 3 uses only the ignore list, so no backup set is
    // created for this one.
    TBackupTool unused("", "", "", "", 1);
    std::vector<TResultNode*> selected;
    ForEachNode([&](TResultNode& node) {
        if (node.Selected) selected.push_back(&node);
    });
    for (TResultNode* node : selected)
        ProcessNodeByMode(*node, unused, 3, {}, {}, host, &ignoreList);
    // Filtered only after the loop, so a selected category still passes its entries to the ignore
    // list while its own node stays in the tree.
    std::erase_if(selected, [](const TResultNode* node) { return node->Level < 2; });
    DeleteNodesOnce(selected);
    UpdateCounts();
}

std::string TCleanerResults::CopyText(int tag) {
    const std::unique_ptr<TRegCleanerDataList> items = CollectSelected();
    std::string text;
    for (int i = 0; i < items->Count(); ++i) {
        TRegCleanerDataItem item;
        items->Get(i, item);
        if (item.Deleted) continue;
        if (!text.empty()) text += "\r\n";
        // The tags build on each other. For key "Software\X", value "Path" and data "C:\a", tag 1
        // gives "Software\X\", tag 2 "Software\X\Path" and tag 3 "Software\X\Path : C:\a".
        text += WithTrailingBackslash(item.Key);
        if (tag >= 2) text += item.ValueName;
        if (tag >= 3) text += " : " + item.Data;
    }
    return text;
}
