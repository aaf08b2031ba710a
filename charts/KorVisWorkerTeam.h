#pragma once

#include <functional>
#include <thread>
#include <vector>

// Threads that run one piece of work beside the caller's thread for the
// length of one scope: the constructor starts them, the destructor joins
// them. The work shares its items out among the threads itself, returns when
// none are left and must not throw.
class KorVisWorkerTeam {
 public:
  // Starts `helpers` threads running `work`. Should a thread fail to start
  // for lack of memory, `stop` is called, the threads already started are
  // joined and std::bad_alloc goes on; any other failure to start one leaves
  // the work to the threads already running and the caller's.
  KorVisWorkerTeam(int helpers, const std::function<void()>& work, const std::function<void()>& stop);
  ~KorVisWorkerTeam();
  KorVisWorkerTeam(const KorVisWorkerTeam&) = delete;
  KorVisWorkerTeam& operator=(const KorVisWorkerTeam&) = delete;

  // Threads started besides the caller's.
  int Size() const { return static_cast<int>(threads.size()); }

  // The threads `requested` means: itself when positive, the hardware's when
  // 0 (1 where the hardware does not say).
  static int ResolveThreadCount(int requested);

 private:
  void JoinAll();

  std::vector<std::thread> threads;
};
