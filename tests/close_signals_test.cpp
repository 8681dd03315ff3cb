// The close request by signal, in this process: once SIGINT or SIGTERM has
// come, the game sees it, a second one does not end the process, and no
// message box is shown any more. Runs on Windows as well, where the handler
// must put itself back after each signal.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/termination.h"

namespace {

TEST(CloseSignals, ASignalIsSeenOnceWatchedAndNoBoxIsShownAfterIt) {
    watchTerminationSignals();
    watchTerminationSignals();  // a second call changes nothing
    EXPECT_FALSE(terminationSignalled());
    int shown = 0;
    EXPECT_TRUE(showUntilTerminated([&] { ++shown; }));
    EXPECT_EQ(shown, 1);

    for (int number : {SIGINT, SIGTERM, SIGINT}) {
        ASSERT_EQ(std::raise(number), 0) << number;
        EXPECT_TRUE(terminationSignalled()) << number;
    }
    EXPECT_FALSE(showUntilTerminated([&] { ++shown; }));
    EXPECT_EQ(shown, 1);
}

}  // namespace
