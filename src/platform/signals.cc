#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {
volatile sig_atomic_t g_hangup = 0;
// Written once by the signal handler so that a sleep that began just before the signal ends
// at once too (a flag alone is only seen by the next check).
int g_wake_pipe[2] = {-1, -1};
void OnHangup(int) {
  g_hangup = 1;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 1;
    const ssize_t written = write(g_wake_pipe[1], &byte, 1);
    (void)written;  // a full pipe already wakes every sleep
  }
}
}  // namespace

void InstallHangupSignals() {
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool HangupSignalled() { return g_hangup != 0; }

int HangupWakeFd() { return g_wake_pipe[0]; }

}  // namespace platform
