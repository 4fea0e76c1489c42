#pragma once

// What the whole process has used so far: CPU time of all its threads (user and system, from
// getrusage), its peak resident memory (VmHWM, which can be reset to the current size) and the
// heap bytes malloc holds in use. Differences of these around a piece of work tell how much
// CPU it took beyond its wall time, how much of that was the kernel (page faults) and how much
// memory it kept.

#include <cstddef>

namespace bench {

struct CpuTimes {
  double user = 0;
  double system = 0;
  double total() const { return user + system; }
  CpuTimes operator-(const CpuTimes& earlier) const {
    return {user - earlier.user, system - earlier.system};
  }
  CpuTimes operator+(const CpuTimes& other) const {
    return {user + other.user, system + other.system};
  }
};

CpuTimes processCpuTimes();
// CPU time of the calling thread alone, in milliseconds.
double threadCpuMilliseconds();
// Peak resident bytes since the start or the last resetPeakResident().
std::size_t peakResidentBytes();
std::size_t residentBytes();
void resetPeakResident();
// Bytes of heap memory handed out by malloc and not yet freed.
std::size_t heapBytesInUse();
// Threads the process has now (started by any library, running or idle).
int threadCount();

} // namespace bench
