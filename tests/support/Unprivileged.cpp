/*
 * Runs a test body directly when the effective user is not root, and otherwise in a forked child
 * that gives up root first. Test failures recorded in the child stay in its memory, so its exit
 * status alone carries the verdict back to the parent.
 */
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qstest {

namespace {

constexpr uid_t kNobody = 65534;

// In the child: hands the scratch folder over and becomes "nobody"; false
// when the user cannot be taken.
bool BecomeNobody(const std::filesystem::path& scratch) {
    std::error_code error;
    // lchown changes a symbolic link itself, not the file it points to.
    if (::lchown(scratch.c_str(), kNobody, kNobody) != 0) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(scratch, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return false;
    // The user goes last: without root the process could no longer change its groups.
    return !error && ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
           ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
}

} // namespace

void RunUnprivileged(const std::filesystem::path& scratch, const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    // Text still buffered would otherwise be copied by fork and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        ::alarm(120); // a hang fails the test instead of stopping the run
        if (!BecomeNobody(scratch)) {
            std::fprintf(stderr, "RunUnprivileged: cannot become user %u\n", kNobody);
            std::fflush(nullptr);
            ::_exit(3);
        }
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by a signal, such as the alarm's, fails this too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged run failed (status " << status << "; its messages are above)";
}

} // namespace qstest
