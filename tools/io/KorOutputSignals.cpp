#include "tools/io/KorOutputSignals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <initializer_list>

namespace {

template <int kSlots>
class PathTable {
 public:
  int Add(const char* path) {
    for (int k = 0; k < kSlots; ++k) {
      const char* empty = nullptr;
      if (slots_[k].compare_exchange_strong(empty, path)) return k;
    }
    return -1;
  }
  void Remove(int& slot) {
    if (slot >= 0) slots_[slot].store(nullptr);
    slot = -1;
  }
  template <class Action>
  void ForEach(Action action) {
    for (auto& slot : slots_)
      if (const char* path = slot.load()) action(path);
  }

 private:
  std::atomic<const char*> slots_[kSlots] = {};
};

PathTable<1024> gTemporaries;
PathTable<64> gDirectories;

// Holds in force, and the signal that came during one (0 for none).
std::atomic<int> gHolds{0};
std::atomic<int> gPending{0};

// Inside a handler the signal raised again is blocked until the handler
// returns, and then ends the process.
void EndAsAsked(int signal) {
  KorOutputSignals::CleanUp();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

extern "C" void OnSignal(int signal) {
  if (signal != SIGABRT) {
    // Recorded before the holds are read: a hold ending meanwhile sees it.
    gPending.store(signal);
    if (gHolds.load() > 0) return;
  }
  EndAsAsked(signal);
}

void OnTerminate() {
  KorOutputSignals::CleanUp();
  std::abort();
}

}  // namespace

void KorOutputSignals::Install() {
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) sigaction(signal, &action, nullptr);
  std::set_terminate(&OnTerminate);
}

int KorOutputSignals::AddTemporary(const char* path) { return gTemporaries.Add(path); }
void KorOutputSignals::RemoveTemporary(int& slot) { gTemporaries.Remove(slot); }
int KorOutputSignals::AddDirectory(const char* path) { return gDirectories.Add(path); }
void KorOutputSignals::RemoveDirectory(int& slot) { gDirectories.Remove(slot); }

void KorOutputSignals::CleanUp() {
  gTemporaries.ForEach([](const char* path) { unlink(path); });
  gDirectories.ForEach([](const char* path) { rmdir(path); });
}

KorOutputSignals::Hold::Hold() { ++gHolds; }

KorOutputSignals::Hold::~Hold() {
  if (--gHolds > 0) return;
  if (const int signal = gPending.exchange(0)) EndAsAsked(signal);
}
