/*
 * Runs a named measurement in a new process of the same executable and gets its figures back as
 * text through a pipe. inFreshProcess passes the name in a flag, with the arguments after it; in
 * the child, main sees the flag and runChild looks up the name and prints the figures, which the
 * parent parses once the child has exited with 0. The child fills its own registry, so a
 * measurement has to be registered at static initialisation to be found there.
 */
#include "support/FreshProcess.hpp"

#include "imaging/system/HeapSettings.hpp"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

constexpr std::string_view childFlag = "--fresh-process=";

// A static inside the function, built on first use, because FreshProcess objects in other source
// files may be constructed before this file's own globals.
std::map<std::string, Measurement>& measurements() {
  static std::map<std::string, Measurement> registered;
  return registered;
}

// One "name value" line per figure, values in full precision.
void print(const Figures& figures) {
  for (const auto& [name, value] : figures) {
    char text[64];
    // to_chars gives the shortest digits that read back as the same double and writes no
    // terminating zero, so printf is given the length.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::printf("%s %.*s\n", name.c_str(), static_cast<int>(end - text), text);
  }
  std::fflush(stdout);
}

Figures parse(std::string_view output) {
  Figures figures;
  while (!output.empty()) {
    const std::size_t end = std::min(output.find('\n'), output.size());
    const std::string_view line = output.substr(0, end);
    output.remove_prefix(std::min(end + 1, output.size()));
    // Splitting at the last space lets a name contain spaces: "first run 0.25" gives "first run"
    // and 0.25. Lines without a space or a number after it are skipped.
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) {
      continue;
    }
    double value = 0;
    const std::string_view number = line.substr(space + 1);
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc()) {
      figures[std::string(line.substr(0, space))] = value;
    }
  }
  return figures;
}

int runChild(const std::string& name, std::vector<std::string> arguments) {
  const auto found = measurements().find(name);
  if (found == measurements().end()) {
    std::fprintf(stderr, "no measurement named %s\n", name.c_str());
    return 2;
  }
  try {
    print(found->second(arguments));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "measurement %s failed: %s\n", name.c_str(), error.what());
    return 1;
  }
}

} // namespace

FreshProcess::FreshProcess(const std::string& name, Measurement measure) {
  // emplace keeps the first measurement when a name is registered twice.
  measurements().emplace(name, std::move(measure));
}

Figures inFreshProcess(const std::string& name, const std::vector<std::string>& arguments) {
  // The path names this very program; a child started through it is a copy of the parent.
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    throw std::runtime_error("cannot find this program");
  }
  self[length] = '\0';
  std::vector<std::string> words{self, std::string(childFlag) + name};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not change or grow from here until the
  // spawn.
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output loses the close-on-exec flag, while both original pipe ends close
  // in the child at exec.
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (spawned != 0) {
    ::close(pipe[0]);
    throw std::runtime_error(std::string("cannot start a child: ") + std::strerror(spawned));
  }
  std::string output;
  char buffer[4096];
  // Reading to the end comes before waitpid, since a child with more output than the pipe holds
  // would block and never exit. The end is seen only because the parent has closed its own write
  // end.
  for (;;) {
    const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("measurement " + name + " failed in its process");
  }
  return parse(output);
}

void restartAsLaunched(char** argv) {
  // After the restart the variable is set, so the second pass returns here instead of restarting
  // for ever; spawned children inherit it too.
  if (std::getenv("GLIBC_TUNABLES") != nullptr) {
    return;
  }
  ::setenv("GLIBC_TUNABLES", imaging::hugePageHeapTunable, 1);
  ::execv("/proc/self/exe", argv);
  std::perror("cannot restart with the application's heap setting");
  ::unsetenv("GLIBC_TUNABLES");
}

int main(int argc, char** argv) {
  restartAsLaunched(argv);
  // As the application does at its start, so that figures show its heap.
  imaging::configureHeap();
  // Checked before the benchmark library sees the arguments, as it would report this flag as
  // unrecognized.
  if (argc >= 2 && std::string_view(argv[1]).starts_with(childFlag)) {
    return runChild(std::string(std::string_view(argv[1]).substr(childFlag.size())),
                    std::vector<std::string>(argv + 2, argv + argc));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace bench
