#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/host/instance_lock.h"

namespace {

// Stands in for a second instance that sends its request the moment it can
// read the owner's id.
void RequestActivation(int) {
    raise(SIGUSR1);
}

// The owner's id must not be readable while a request would still end the
// owner instead of raising its window: neither while the guard is taken nor
// after it was given back.
TEST(InstanceLockDeathTest, ActivationRequestsNeverEndTheOwner) {
    EXPECT_EXIT(
        {
            // With no room for file data, writing the id raises SIGXFSZ at
            // the point where the id would become readable.
            signal(SIGXFSZ, RequestActivation);
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &limit);
            if (!HOST_AcquireInstanceLock("ACTIVATIONTEST")) _exit(2);
            if (!HOST_TakeActivationRequest()) _exit(3);
            HOST_ReleaseInstanceLock();
            // A second instance read the id before it was cleared.
            raise(SIGUSR1);
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
