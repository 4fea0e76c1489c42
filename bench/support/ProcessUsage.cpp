/*
 * Reads what the kernel and malloc record about the running process and converts it to seconds,
 * milliseconds, bytes or counts. Resident sizes come from the text of /proc/self/status, CPU times
 * from system calls. Nothing is stored between calls, so a caller takes a reading before and after
 * its work and subtracts.
 */
#include "support/ProcessUsage.hpp"

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <time.h>

namespace bench {

namespace {

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// A "Name:   123 kB" line of /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      // stoull skips the blanks and stops before the unit: "VmRSS:   2048 kB" gives 2048 * 1024 =
      // 2097152.
      return std::stoull(line.substr(name.size() + 1)) * 1024;
    }
  }
  return 0;
}

} // namespace

double threadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

CpuTimes processCpuTimes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

std::size_t peakResidentBytes() {
  return statusBytes("VmHWM");
}

std::size_t residentBytes() {
  return statusBytes("VmRSS");
}

void resetPeakResident() {
  // The temporary stream is flushed and closed at the end of this statement, so the reset has been
  // written when the function returns.
  std::ofstream("/proc/self/clear_refs") << "5";
}

int threadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

std::size_t heapBytesInUse() {
  // Large blocks that malloc maps on their own are counted in hblkhd and not in uordblks, hence
  // the sum.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

} // namespace bench
