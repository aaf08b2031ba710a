#pragma once

// What an interrupted run removes before it ends: the temporaries still
// open, and the output directories it created when they are empty again.
// SIGINT, SIGTERM and SIGHUP then end the process as they ask; SIGABRT and
// std::terminate do the same clean-up first. A signal that comes while a set
// of outputs is being put in place waits until the set is complete (or
// rolled back), so that the folder never holds part of one run's outputs
// beside part of another's.
class KorOutputSignals {
 public:
  // For programs; call once, early. Tests that fork may call it in the child.
  static void Install();

  // Paths for the clean-up; they must stay valid until unregistered. The
  // registers are fixed tables (a handler may neither lock nor allocate):
  // a path that finds no room is returned -1 and is not cleaned up.
  static int AddTemporary(const char* path);
  static void RemoveTemporary(int& slot);
  static int AddDirectory(const char* path);  // add the deepest first
  static void RemoveDirectory(int& slot);

  // Removes every registered temporary and then every registered directory
  // that is empty. Only async-signal-safe calls.
  static void CleanUp();

  // Holds the clean-up signals back while it lives: one that comes
  // meanwhile takes effect when the last hold ends.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };
};
