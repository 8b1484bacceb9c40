#ifndef PLATFORM_SIGNALS_H_
#define PLATFORM_SIGNALS_H_

namespace platform {

// The process-wide signal handling of a door. SIGHUP and SIGTERM are recorded so that every line
// reports them as a lost carrier, and SIGPIPE is ignored so that a write to a closed socket shows
// up as EPIPE instead of killing the door.
void InstallHangupSignals();
bool HangupSignalled();
// Readable once SIGHUP or SIGTERM has come (and from then on); -1 before InstallHangupSignals.
// Every sleep of the real clock watches it.
int HangupWakeFd();

}  // namespace platform

#endif  // PLATFORM_SIGNALS_H_
