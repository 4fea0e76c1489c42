#include "standin/Launch.hpp"

#include "standin/Sandbox.hpp"
#include "standin/Standin.hpp"
#include "standin/base/Error.hpp"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <iostream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace standin {

namespace {

// Accepts the text only when the number fills it: "80x" stops at the x and is refused, as are an
// empty text, a leading space or plus sign, and a value too large for the type.
template <typename Number> Number number(const std::string& option, const std::string& text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw StandinError(option + " needs a number, not '" + text + "'");
  }
  return value;
}

KdfCost parseCost(const std::string& text) {
  KdfCost cost;
  const auto first = text.find(',');
  // A missing first comma is carried over as npos, so one check covers both commas; searching from
  // npos + 1 would wrap round to position 0.
  const auto second = first == std::string::npos ? first : text.find(',', first + 1);
  if (second == std::string::npos) {
    throw StandinError("--kdf needs logN,r,p (for example 15,8,1)");
  }
  // In "15,8,1" the commas sit at 2 and 4, which gives "15", "8" and "1". A fourth part, as in
  // "15,8,1,2", stays in the last piece and fails there as no number. Ranges are left to
  // validate().
  cost.logN = number<int>("--kdf", text.substr(0, first));
  cost.r = number<int>("--kdf", text.substr(first + 1, second - first - 1));
  cost.p = number<int>("--kdf", text.substr(second + 1));
  return cost;
}

// SIGCHLD belongs to the set so that sigwait in waitForProgram wakes when the program ends.
sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGCHLD);
  return set;
}

void printCredentials(const DemoCredentials& credentials) {
  std::cout << "Demo sign-in: " << credentials.email << " / ";
  if (credentials.passwordMatches) {
    std::cout << credentials.password << "\n";
  } else {
    std::cout << "(the data folder was seeded with another --demo-password)\n";
  }
  std::cout << "Other demo users (same password):";
  for (std::size_t i = 1; i < credentials.emails.size(); ++i) {
    std::cout << " " << credentials.emails[i]
              << (credentials.emails[i] == credentials.disabledEmail ? " (disabled)" : "");
  }
  std::cout << std::endl;
}

// The user a program started from a root stand-in runs as: the one who called sudo, if any.
void dropRootForChild() {
  if (::geteuid() != 0) {
    return;
  }
  const char* uid = std::getenv("SUDO_UID");
  const char* gid = std::getenv("SUDO_GID");
  if (!uid || !gid) {
    return;
  }
  const auto userId = static_cast<uid_t>(std::strtoul(uid, nullptr, 10));
  const auto groupId = static_cast<gid_t>(std::strtoul(gid, nullptr, 10));
  // The user ID must change last: once root is given up, the calls for the groups would be
  // refused. If a step fails the child exits with 126 instead of running the program as root.
  if (::setgroups(0, nullptr) != 0 || ::setgid(groupId) != 0 || ::setuid(userId) != 0) {
    ::_exit(126);
  }
}

// Returns as soon as the fork succeeds, without learning whether the program could be loaded. A
// failed exec shows up later as exit status 127 from waitForProgram.
pid_t startProgram(const std::vector<std::string>& command) {
  // Built before the fork, because the server's threads are running by then and allocating in the
  // child could hang on a lock one of them held. The pointers borrow the strings of `command`,
  // which must outlive the exec.
  std::vector<char*> arguments;
  for (const auto& argument : command) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  // execvp finds the end of the arguments by this null pointer.
  arguments.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    throw StandinError("cannot start " + command.front());
  }
  if (child == 0) {
    // A signal mask survives exec, so without this the program would start with SIGINT, SIGTERM
    // and the other handled signals blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Comes before the exec, so the program never runs with the old identity when sudo named a
    // user. The no-new-privileges flag set next keeps a set-user-ID program from regaining root.
    dropRootForChild();
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
  }
  return child;
}

// Waits for the program to end, passing SIGINT, SIGTERM and SIGHUP on to it.
int waitForProgram(pid_t child, const sigset_t& signals) {
  // Checks before it sleeps, so a program that has already ended is collected at once. One that
  // ends between the check and sigwait is not missed either: SIGCHLD is blocked and stays pending
  // until sigwait takes it.
  while (true) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      // Follows the shell's convention for a program killed by a signal: SIGKILL, number 9, gives
      // 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int signal = 0;
    ::sigwait(&signals, &signal);
    // Passing a signal on does not end the loop. The program decides how to react, and its end
    // then arrives as SIGCHLD.
    if (signal != SIGCHLD) {
      ::kill(child, signal);
    }
  }
}

// The set is shared with waitForProgram and so includes SIGCHLD, which is no request to stop and
// is passed over.
void waitForStopSignal(const sigset_t& signals) {
  while (true) {
    int signal = 0;
    ::sigwait(&signals, &signal);
    if (signal != SIGCHLD) {
      return;
    }
  }
}

} // namespace

// The defaults in this text are fixed words and do not follow the fields: the 900 seconds, for
// instance, must be kept equal to the 15 minutes of presignLifetime in Config.hpp.
std::string launchUsage() {
  return R"(usage: pelorin-standin --data DIR [options] [--run PROGRAM [ARGUMENTS...]]

  --data DIR               data folder (made owner-only when missing)
  --listen ADDRESS         loopback address to listen on (127.0.0.1)
  --port N                 port (443; 0 picks a free one)
  --service-host NAME      the service host (this build's)
  --image-hosts A,B        the two image hosts (this build's)
  --storage-suffix SUFFIX  object-storage host suffix (this build's)
  --tls-cert FILE --tls-key FILE
                           serve this identity instead of one from a fresh authority
  --write-ca FILE          write the certificate of the run's authority (PEM)
  --kdf LOGN,R,P           scrypt cost of new password hashes (15,8,1)
  --token-lifetime S       lifetime of sign-in tokens in seconds (30 days)
  --presign-lifetime S     lifetime of presigned upload addresses in seconds (900)
  --seed demo              seed the demo data on first use and print its sign-in
  --seed square N          seed a public square of N published photos and their memories
  --demo-password TEXT     the demo users' password when seeding (pelorin-demo)
  --appending-unsupported  answer 405 to appending photos to memories
  --uploads-on-image-host  put upload addresses on the first image host
  --upload-fallback        give upload tickets a second address (second image host)
  --hostile RULE           misbehave by RULE (repeatable), e.g.
                           "method=GET path=/api/auth/me times=0 status=500"
  --sandbox                enter a loopback sandbox first: own network and mount
                           namespaces, the service names on 127.0.0.1, the run's
                           authority trusted by the system certificate folder
  --run PROGRAM ARGS...    run PROGRAM (unprivileged), stop when it ends
)";
}

// Options without a value are handled first and skip the check for a following argument, so they
// may stand last. A value is taken as it comes, even when it begins with dashes. A repeated option
// replaces its earlier value, except --hostile, which collects rules.
LaunchOptions parseLaunchOptions(int argc, char** argv) {
  LaunchOptions options;
  std::optional<std::string> certificate, key;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Parsing goes on after this, so a mistake further along still throws; help only lifts the
    // need for --data.
    if (option == "--help" || option == "-h") {
      options.help = true;
      continue;
    }
    if (option == "--sandbox") {
      options.sandbox = true;
      continue;
    }
    if (option == "--appending-unsupported") {
      options.config.appendingUnsupported = true;
      continue;
    }
    if (option == "--uploads-on-image-host") {
      options.config.uploadsOnImageHost = true;
      continue;
    }
    if (option == "--upload-fallback") {
      options.config.uploadFallbackAddress = true;
      continue;
    }
    if (option == "--run") {
      options.run.assign(argv + i + 1, argv + argc);
      if (options.run.empty()) {
        throw StandinError("--run needs a program");
      }
      break;
    }
    if (i + 1 >= argc) {
      throw StandinError(option + " needs a value (see --help)");
    }
    const std::string value = argv[++i];
    auto& config = options.config;
    if (option == "--data") {
      config.dataFolder = value;
    } else if (option == "--listen") {
      config.listenAddress = value;
    } else if (option == "--port") {
      config.port = number<int>(option, value);
    } else if (option == "--service-host") {
      config.hosts.service = value;
    } else if (option == "--image-hosts") {
      // Splits at the first comma only: "a,b,c" gives "a" and "b,c", and validate() refuses the
      // second as a host name.
      const auto comma = value.find(',');
      if (comma == std::string::npos) {
        throw StandinError("--image-hosts needs two names separated by a comma");
      }
      config.hosts.image1 = value.substr(0, comma);
      config.hosts.image2 = value.substr(comma + 1);
    } else if (option == "--storage-suffix") {
      config.hosts.storageSuffix = value;
    } else if (option == "--tls-cert") {
      certificate = value;
    } else if (option == "--tls-key") {
      key = value;
    } else if (option == "--write-ca") {
      options.writeAuthority = value;
    } else if (option == "--kdf") {
      config.kdf = parseCost(value);
    } else if (option == "--token-lifetime") {
      config.tokenLifetime = std::chrono::seconds(number<long>(option, value));
    } else if (option == "--presign-lifetime") {
      config.presignLifetime = std::chrono::seconds(number<long>(option, value));
    } else if (option == "--seed") {
      if (value == "square") {
        if (i + 1 >= argc) {
          throw StandinError("--seed square needs a number of photos");
        }
        // This form uses two arguments: in "--seed square 500" the value is "square", and the
        // index moves once more to take 500.
        options.squareCount = number<int>(option, argv[++i]);
        if (options.squareCount < 1 || options.squareCount > 100000) {
          throw StandinError("--seed square takes 1 to 100000 photos");
        }
      } else if (value == "demo") {
        options.seedDemo = true;
      } else {
        throw StandinError("--seed knows only 'demo' and 'square N'");
      }
    } else if (option == "--demo-password") {
      options.demoPassword = value;
    } else if (option == "--hostile") {
      options.hostile.push_back(parseHostileRule(value));
    } else {
      throw StandinError("unknown option " + option + " (see --help)");
    }
  }
  // Tested after the loop because the two options may come in either order.
  if (certificate.has_value() != key.has_value()) {
    throw StandinError("--tls-cert and --tls-key go together");
  }
  // Setting the identity here also keeps launch() from making an authority.
  if (certificate) {
    options.config.identity = TlsIdentity::fromPemFiles(*certificate, *key);
  }
  if (!options.help && options.config.dataFolder.empty()) {
    throw StandinError("--data is required (see --help)");
  }
  return options;
}

int launch(LaunchOptions options) {
  if (options.help) {
    std::cout << launchUsage();
    return 0;
  }
  // Signals are taken by sigwait below; blocking them now makes every thread inherit that.
  const sigset_t signals = handledSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::optional<TestAuthority> authority;
  // `authority` stays empty when an identity was given; the steps below test it to know whether
  // there is a certificate to write or trust.
  if (!options.config.identity) {
    authority.emplace("Pelorin stand-in CA");
    options.config.identity = authority->issue(certificateNames(options.config.hosts));
  }
  if (options.writeAuthority) {
    if (!authority) {
      throw StandinError("--write-ca needs the stand-in's own authority (no --tls-cert)");
    }
    std::ofstream(*options.writeAuthority) << authority->certificatePem();
  }
  if (options.sandbox) {
    SandboxSetup setup{options.config.hosts.all(), std::nullopt};
    // With a given identity the sandbox gets the host names but no authority to trust.
    if (authority) {
      setup.authority = TrustedAuthority{authority->certificatePem(), authority->subjectHash()};
    }
    enterLoopbackSandbox(setup);
  }
  // Made and started after entering the sandbox, since a socket belongs to the network namespace
  // it was created in.
  Standin standin(options.config);
  // Rules and seed data go in before start(), so the first request already meets them.
  for (auto& rule : options.hostile) {
    standin.hostile().add(std::move(rule));
  }
  if (options.seedDemo) {
    printCredentials(standin.seedDemo(options.demoPassword));
  }
  if (options.squareCount > 0) {
    standin.seedSquare(options.squareCount);
  }
  standin.start();
  std::cout << "The stand-in serves https://" << options.config.hosts.service << ", "
            << options.config.hosts.image1 << ", " << options.config.hosts.image2 << " and "
            << options.config.hosts.storageHost() << " on " << options.config.listenAddress << ":"
            << standin.port() << std::endl;
  if (options.run.empty()) {
    waitForStopSignal(signals);
    standin.stop();
    return 0;
  }
  // The program starts once the server does, and the server stops only after the program has
  // ended. Its status becomes the exit status of the run.
  const int status = waitForProgram(startProgram(options.run), signals);
  standin.stop();
  return status;
}

} // namespace standin
