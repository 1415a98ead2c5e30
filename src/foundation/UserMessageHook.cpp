/*
 * Keeps one process-wide hook under a mutex and picks the output for a text at call time.
 */
#include "UserMessageHook.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex hookLock;
TUserMessageHook& Hook() {
    static TUserMessageHook hook;
    return hook;
}
} // namespace

void SetUserMessageHook(TUserMessageHook hook) {
    std::lock_guard guard(hookLock);
    Hook() = std::move(hook);
}

void ShowUserMessage(std::string_view text) {
    // Copied under the lock but called outside it, so a hook may call SetUserMessageHook itself.
    TUserMessageHook hook;
    {
        std::lock_guard guard(hookLock);
        hook = Hook();
    }
    if (hook)
        hook(text);
    else
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}
