#include "ResultItemActions.h"

bool ProcessItemByMode(TCleanerResults& engine, const TRegCleanerDataItem& item, TBackupTool& tool,
                       int mode, const std::string& fileReferenceText, const std::string& fixText,
                       TResultsRunHost& host, TIgnoreListHandler* ignoreList) {
    // An entry node of no tree: it lives only for this call.
    TResultNode node;
    node.Level = 3;
    node.Text = item.ValueName;
    node.Item = item;
    return engine.ProcessNodeByMode(node, tool, mode, fileReferenceText, fixText, host, ignoreList);
}
