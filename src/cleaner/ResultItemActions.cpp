/*
 * Lets an entry that sits in no results tree use the engine's per-node routine by wrapping it in a
 * temporary node, and prepares the backup that such a change writes to. A caller gets its tool
 * from AskForBackupTool first and passes it on to ProcessItemByMode. A null tool means there is
 * nothing to go on with, because the user cancelled or the set could not be made.
 */
#include "ResultItemActions.h"

bool ProcessItemByMode(TCleanerResults& engine, const TRegCleanerDataItem& item, TBackupTool& tool,
                       int mode, const std::string& fileReferenceText, const std::string& fixText,
                       TResultsRunHost& host, TIgnoreListHandler* ignoreList) {
    // An entry node of no tree: it lives only for this call.
    TResultNode node;
    // Entries sit at level 3, one below the level 2 nodes that carry a group.
    node.Level = 3;
    node.Text = item.ValueName;
    node.Item = item;
    return engine.ProcessNodeByMode(node, tool, mode, fileReferenceText, fixText, host, ignoreList);
}

bool CreateBackupSet(TBackupTool& tool, TResultsRunHost& host, const std::string& folder,
                     const std::string& description, const TResultsRunContext& context,
                     int typeCode) {
    bool created = false;
    try {
        created = tool.CreateBackup(folder, description, context.ProductName,
                                    context.ProgramVersion, typeCode);
    } catch (const EInOutError& error) {
        host.ShowError(error.what());
        return false;
    }
    // A false result leaves its reason in LastError, while an exception brought its own text, so
    // the user sees one message either way.
    if (!created) host.ShowError(tool.LastError());
    return created;
}

std::unique_ptr<TBackupTool> AskForBackupTool(TResultsRunHost& host, const TCleanerTexts& texts,
                                              const TResultsRunContext& context) {
    const int backupMode = host.AskBackupMode();
    if (backupMode == 2) return nullptr;
    std::string description;
    // Answer 0 asks for a description and makes a set, 1 goes on without a set and 2 has already
    // returned as a cancel.
    if (backupMode == 0) {
        const std::optional<std::string> asked = host.AskBackupDescription(context.Caption);
        // Only a missing answer cancels; an empty description is accepted.
        if (!asked) return nullptr;
        description = *asked;
    }
    auto tool = std::make_unique<TBackupTool>(texts.Text("Size.1"), texts.Text("Size.2"),
                                              texts.Text("Size.3"), texts.Text("Size.4"),
                                              static_cast<std::uint8_t>(backupMode == 1 ? 1 : 0));
    if (backupMode == 0 &&
        !CreateBackupSet(*tool, host, context.BackupDir, description, context, 9))
        return nullptr;
    return tool;
}
