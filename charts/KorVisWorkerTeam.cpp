#include "charts/KorVisWorkerTeam.h"

#include <new>
#include <system_error>

KorVisWorkerTeam::KorVisWorkerTeam(int helpers, const std::function<void()>& work, const std::function<void()>& stop) {
  if (helpers <= 0) return;
  try {
    threads.reserve(static_cast<std::size_t>(helpers));
    for (int k = 0; k < helpers; ++k) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // The system has no thread to spare: the work needs none beyond the
    // caller's, and its results do not depend on how many share it.
  } catch (...) {
    stop();
    JoinAll();
    throw;
  }
}

KorVisWorkerTeam::~KorVisWorkerTeam() { JoinAll(); }

void KorVisWorkerTeam::JoinAll() {
  for (std::thread& thread : threads)
    if (thread.joinable()) thread.join();
  threads.clear();
}

int KorVisWorkerTeam::ResolveThreadCount(int requested) {
  if (requested > 0) return requested;
  const unsigned int hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : static_cast<int>(hardware);
}
