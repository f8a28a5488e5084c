/*
 * Exercises how the host ends a program, each case in a child process because EXPECT_EXIT expects
 * its statement to end the process. The child registers an exit procedure and a terminal restore
 * that write markers to stderr; the anchored pattern then checks that both ran once, in that
 * order, and that "still running" was not reached.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "host/Machine.h"

namespace {

void noteExitProc() { std::fputs("exit procedure;", stderr); }
void noteRestore() { std::fputs("terminal restored;", stderr); }

void prepare() {
  host::AddExitProc(noteExitProc);
  host::SetTerminalRestore(noteRestore);
}

TEST(Signals, NextServiceWindowRunsTheExitChainThenRestoresTheTerminal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          prepare();
          std::raise(sig);
          EXPECT_TRUE(host::TerminationPending());
          host::ServiceWindow();
          std::fputs("still running", stderr);
        },
        ::testing::KilledBySignal(sig), "^exit procedure;terminal restored;$");
  }
}

TEST(Signals, ProgramThatNeverServicesIsEndedAnyway) {
  EXPECT_EXIT(
      {
        prepare();
        std::raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(5));  // no service window
        std::fputs("still running", stderr);
      },
      ::testing::KilledBySignal(SIGTERM), "^exit procedure;terminal restored;$");
  EXPECT_EXIT(
      {
        prepare();
        std::raise(SIGINT);
        std::raise(SIGINT);  // a second signal ends at once
        std::fputs("still running", stderr);
      },
      ::testing::KilledBySignal(SIGINT), "^exit procedure;terminal restored;$");
}

TEST(Signals, RunTimeErrorEndsWithItsCodeAfterTheChain) {
  // 204 must show up twice: as the exit status, where it fits the eight bits a parent can read,
  // and in the message, which follows the restore marker.
  EXPECT_EXIT(
      {
        prepare();
        host::RunTimeError(204);
      },
      ::testing::ExitedWithCode(204), "^exit procedure;terminal restored;Run-time error 204\n$");
}

}  // namespace
