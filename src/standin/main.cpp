// pelorin-standin: the stand-in photo cloud service as a program, for trying the cloud features
// by hand (scripts/try-cloud) and for poking at the service from a shell.
//
//   pelorin-standin --data DIR [options] [--run PROGRAM [ARGUMENTS...]]
//
// Without --run it serves until SIGINT or SIGTERM; with --run it starts PROGRAM with no
// privileges beyond the caller's, and stops when PROGRAM ends, passing on its exit status.

#include "standin/Launch.hpp"

#include <iostream>

int main(int argc, char** argv) {
  try {
    return standin::launch(standin::parseLaunchOptions(argc, argv));
  } catch (const std::exception& failure) {
    std::cerr << "pelorin-standin: " << failure.what() << "\n";
    return 2;
  }
}
