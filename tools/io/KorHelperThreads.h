#pragma once

#include <cstddef>
#include <thread>
#include <vector>

// Runs `work` on the calling thread and on up to `count - 1` helper threads,
// and returns once every one of them has finished. A helper that cannot
// start (no memory, a thread limit) is left out, so `work` must take its
// items from a shared counter: the threads that did start then do them all.
// The helpers are joined however the caller's own `work` ends.
template <class Work>
void KorRunWithHelperThreads(std::size_t count, const Work& work) {
  std::vector<std::thread> helpers;
  try {
    if (count > 1) helpers.reserve(count - 1);
    for (std::size_t t = 1; t < count; ++t) helpers.emplace_back(work);
  } catch (...) {
    // Threads that cannot start leave their items to the others.
  }
  struct JoinAll {
    std::vector<std::thread>& threads;
    ~JoinAll() {
      for (std::thread& thread : threads) thread.join();
    }
  } joinAll{helpers};
  work();
}
