// The console control handler runs on a thread of its own: it takes the
// temporary file's directory and name from a copy that `armed` guards.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/temporary_cleanup.h"

namespace {

struct CtrlCleanup {
  volatile LONG armed = 0;
  DirHandle dir;
  char name[64] = {};
};
CtrlCleanup cleanup;  // the program's one mutable file-scope record

class CtrlWatch final : public TemporaryWatch {
 public:
  void holding(DirHandle dir, const char* name) override {
    ::InterlockedExchange(&cleanup.armed, 0);
    cleanup.dir = dir;
    std::strncpy(cleanup.name, name, sizeof cleanup.name - 1);
    ::InterlockedExchange(&cleanup.armed, 1);
  }
  void released() override { ::InterlockedExchange(&cleanup.armed, 0); }
};
CtrlWatch watch;

BOOL WINAPI remove_temporary_on_ctrl(DWORD) {
  if (::InterlockedExchange(&cleanup.armed, 0) != 0) {
    TempFile t{.dir = cleanup.dir, .name = cleanup.name, .watch = nullptr};
    remove_temporary(t);
  }
  return FALSE;  // the next handler, in the end the one that exits
}

}  // namespace

TemporaryWatch& temporary_cleanup() { return watch; }

void remove_temporary_on_signals() {
  ::SetConsoleCtrlHandler(remove_temporary_on_ctrl, TRUE);
}
