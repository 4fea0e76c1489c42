/*
 * Moves the calling process into its own network and mount namespaces and changes what it sees
 * there. Entry runs in a fixed order: check for a single thread, unshare, cut mount propagation,
 * bind the generated hosts file and the optional certificate folder, raise lo, drop the proxy
 * variables. Both bindings share one helper that builds the replacement on a temporary tmpfs.
 * Failures surface as SandboxError, and namespaces already entered are not left again.
 */
#include "standin/Sandbox.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

namespace fs = std::filesystem;

constexpr const char* hostsFile = "/etc/hosts";
constexpr const char* certificateFolder = "/etc/ssl/certs";
constexpr const char* bundle = "ca-certificates.crt";

// The message ends with the text of the current errno, so a check that is not a system call sets
// errno first, as the thread check does.
[[noreturn]] void fail(const std::string& what, bool refused = false) {
  throw SandboxError("loopback sandbox: " + what + ": " + std::strerror(errno), refused);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The text goes out in a single write because the kernel takes a uid or gid map only whole. The
// umask can narrow the mode given to open, hence the fchmod afterwards.
void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    if (fd >= 0) {
      ::close(fd);
    }
    fail("cannot write " + path.string());
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

// Returns 0 when the status cannot be read, which the caller's "!= 1" test refuses as well.
int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) {
      return std::atoi(line.c_str() + 8);
    }
  }
  return 0;
}

void enterNamespaces() {
  // Both ids are read before unshare: in a new user namespace without a map they would read as the
  // overflow id.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const bool root = uid == 0;
  const int flags = CLONE_NEWNET | CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER);
  if (::unshare(flags) != 0) {
    fail(root ? "the kernel refused new network and mount namespaces"
              : "the kernel refused a user namespace with network and mount namespaces",
         true);
  }
  if (root) {
    return;
  }
  // Without CAP_SETGID outside, a process may map only itself, and only after giving up
  // setgroups(2).
  writeFile("/proc/self/setgroups", "deny");
  // The fields are the first id inside, the first id outside and the length: uid 1000 writes "1000
  // 1000 1".
  writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
  writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Runs `fill` on a private scratch folder (a tmpfs that only this namespace sees) and binds
// `file` (a path inside it) over `target`; the scratch mount is gone afterwards, the binding stays.
void bindGenerated(const char* target, const std::function<std::string(const fs::path&)>& fill) {
  char scratch[] = "/tmp/pelorin-sandbox-XXXXXX";
  if (!::mkdtemp(scratch)) {
    fail("cannot make a scratch folder");
  }
  const bool mounted = ::mount("tmpfs", scratch, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
  // Errors are collected here instead of thrown at once, so that the unmount and the rmdir run on
  // every path before the throw at the end.
  std::string error;
  if (!mounted) {
    error = std::string("cannot mount a scratch tmpfs: ") + std::strerror(errno);
  } else {
    try {
      const fs::path source = fill(scratch);
      if (::mount(source.c_str(), target, nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        error = std::string("cannot bind over ") + target + ": " + std::strerror(errno);
      }
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    ::umount2(scratch, MNT_DETACH);
  }
  ::rmdir(scratch);
  if (!error.empty()) {
    throw SandboxError("loopback sandbox: " + error, false);
  }
}

void bindHostsFile(const std::vector<std::string>& names) {
  bindGenerated(hostsFile, [&](const fs::path& scratch) {
    std::string text = readFile(hostsFile);
    // Without this newline the appended comment would join the last existing entry.
    if (!text.empty() && text.back() != '\n') {
      text += '\n';
    }
    text += "# The stand-in cloud service, inside this loopback sandbox only.\n127.0.0.1";
    for (const auto& name : names) {
      text += " " + name;
    }
    text += "\n";
    writeFile(scratch / "hosts", text);
    return scratch / "hosts";
  });
}

// A copy of the certificate folder (its links as links) with `authority` added under its own
// name, its hash name and in the bundle.
void bindCertificateFolder(const TrustedAuthority& authority) {
  bindGenerated(certificateFolder, [&](const fs::path& scratch) {
    const fs::path copy = scratch / "certs";
    fs::create_directory(copy);
    ::chmod(copy.c_str(), 0755);
    for (const auto& entry : fs::directory_iterator(certificateFolder)) {
      const auto name = entry.path().filename();
      // Links are tested first because is_regular_file follows them and would turn a link to a
      // file into a second copy.
      if (entry.is_symlink()) {
        fs::create_symlink(fs::read_symlink(entry.path()), copy / name);
      } else if (entry.is_regular_file()) {
        writeFile(copy / name, readFile(entry.path()));
      }
    }
    writeFile(copy / "pelorin-standin-ca.pem", authority.pem);
    std::ostringstream hash;
    hash << std::hex;
    // The width holds for the next output only, so it is set right before the number: 0x1a2b3c
    // becomes "001a2b3c".
    hash.width(8);
    hash.fill('0');
    hash << authority.subjectHash;
    // Certificates with the same subject hash are told apart by suffix: if "001a2b3c.0" is taken,
    // the link becomes "001a2b3c.1". symlink_status looks at the link itself, so a dangling one
    // also counts as taken.
    for (int suffix = 0;; ++suffix) {
      const auto link = copy / (hash.str() + "." + std::to_string(suffix));
      if (!fs::exists(fs::symlink_status(link))) {
        fs::create_symlink("pelorin-standin-ca.pem", link);
        break;
      }
    }
    writeFile(copy / bundle, readFile(copy / bundle) + authority.pem);
    return copy;
  });
}

void raiseLoopback() {
  // The socket is only a handle for the interface ioctls; nothing is sent through it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    fail("cannot read the flags of lo");
  }
  // IFF_UP is added to the flags just read, since SIOCSIFFLAGS sets them as a whole.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
    fail("cannot raise lo");
  }
  ::close(fd);
}

void clearProxies() {
  constexpr std::array variables = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
  for (const char* name : variables) {
    ::unsetenv(name);
  }
}

} // namespace

bool runningAsRoot() {
  return ::geteuid() == 0;
}

void enterLoopbackSandbox(const SandboxSetup& setup) {
  if (threadCount() != 1) {
    errno = EINVAL;
    fail("it must be entered before any thread starts");
  }
  enterNamespaces();
  // Has to precede the bindings: on a shared mount they would propagate back to the namespace the
  // process came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    fail("cannot make / private");
  }
  bindHostsFile(setup.hostNames);
  if (setup.authority) {
    bindCertificateFolder(*setup.authority);
  }
  raiseLoopback();
  clearProxies();
}

} // namespace standin
