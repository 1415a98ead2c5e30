#include "CoreUnit.h"

#include "DebugLog.h"
#include "FileSystemCache.h"
#include "MessagingManagerUnit.h"
#include "SettingsManagerUnit.h"
#include "TransHandlerUnit.h"

TEnvironment Environment;
TProductInfo ProductInfo;
TGlobalVars GlobalVars;
TAppObjects AppObjects;
win::DWORD StartTick = 0;
std::unique_ptr<TDebugLog> AppDebugLog;
TCoreHooks CoreHooks;

void CoreLog(std::string_view text) {
    if (Environment.DebugMode && AppDebugLog) AppDebugLog->Add(text);
}
