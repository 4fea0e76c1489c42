#pragma once

// The program pelorin-standin: its command line and what it does with it (see main.cpp).

#include "standin/Config.hpp"
#include "standin/http/Hostile.hpp"

#include <optional>
#include <string>
#include <vector>

namespace standin {

struct LaunchOptions {
  Config config;
  // Seed the demo data (on first use of the data folder) and print its credentials.
  bool seedDemo = false;
  std::string demoPassword = "pelorin-demo";
  // Seed a public square of this many photos (--seed square N).
  int squareCount = 0;
  std::vector<HostileRule> hostile;
  // Write the certificate of the run's authority here (PEM).
  std::optional<std::string> writeAuthority;
  // Enter the loopback sandbox first, trusting the run's authority inside it.
  bool sandbox = false;
  // The program to run, with its arguments.
  std::vector<std::string> run;
  bool help = false;
};

// Parses the command line. Throws StandinError naming what is wrong.
LaunchOptions parseLaunchOptions(int argc, char** argv);

// Runs the stand-in as `options` say; returns the exit status.
int launch(LaunchOptions options);

std::string launchUsage();

} // namespace standin
