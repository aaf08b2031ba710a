#pragma once

// Makes the N-th allocation fail, to prove that every path releases what it
// holds. Link one of two implementations into the test executable that uses
// it: AllocationFaults.cpp replaces the global operator new (it throws
// std::bad_alloc; usable under the sanitizers), MallocFaults.cpp replaces
// the C allocator (malloc and its kin return null, in every library, and
// operator new throws through them).

#include <cstddef>

namespace korvis_test {

// Arms the fault: the `n`-th allocation from now on (1-based) throws. 0 disarms.
void FailAllocationAfter(std::size_t n);
// Whether the armed fault has fired since it was armed.
bool AllocationFaultFired();
// Allocations counted since the program started.
std::size_t AllocationCount();
// When the fault fires, the return addresses of the failing call's stack
// are written to `fd` (an int count, then that many void*), so that a
// process that dies of the failure still tells where it was. -1: not.
void TraceFailureTo(int fd);

// Arms a fault for the lifetime of the object.
class AllocationFault {
 public:
  explicit AllocationFault(std::size_t n) { FailAllocationAfter(n); }
  ~AllocationFault() { FailAllocationAfter(0); }
  AllocationFault(const AllocationFault&) = delete;
  AllocationFault& operator=(const AllocationFault&) = delete;
  bool Fired() const { return AllocationFaultFired(); }
};

}  // namespace korvis_test
