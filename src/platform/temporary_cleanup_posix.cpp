#include "platform/temporary_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// A copy of the temporary file's directory descriptor and name that the
// handler can read without taking a lock. `armed` is set after the two
// are filled and cleared before they change.
struct SignalCleanup {
  volatile sig_atomic_t armed = 0;
  int dir = -1;
  char name[64] = {};
};
SignalCleanup cleanup;  // the program's one mutable file-scope record

extern "C" void remove_temporary_and_raise(int sig) {
  if (cleanup.armed) {
    (void)::unlinkat(cleanup.dir, cleanup.name, 0);
  }
  // SA_RESETHAND has restored the default action; the signal is blocked
  // until this handler returns, and then ends the process.
  (void)::raise(sig);
}

class SignalWatch final : public TemporaryWatch {
 public:
  void holding(DirHandle dir, const char* name) override {
    cleanup.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    cleanup.dir = static_cast<int>(dir.value);
    std::snprintf(cleanup.name, sizeof cleanup.name, "%s", name);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    cleanup.armed = 1;
  }
  void released() override {
    cleanup.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
};
SignalWatch watch;

}  // namespace

TemporaryWatch& temporary_cleanup() { return watch; }

void remove_temporary_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXCPU, SIGALRM,
                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = remove_temporary_and_raise;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    (void)::sigaction(sig, &sa, nullptr);
  }
}
