#pragma once

// The loopback sandbox: a process of its own network and mount namespaces (and, when not root,
// a user namespace mapping the caller to itself), in which the service's host names resolve to
// 127.0.0.1 and port 443 is free to bind. Inside, "/" is private, a generated hosts file is bound
// over /etc/hosts, "lo" is up, and the proxy variables are gone; nothing outside changes, and
// every sandboxed process has its own loopback, so two of them can each bind 443. Optionally a
// copy of the system certificate folder with one more trusted authority is bound over
// /etc/ssl/certs, so ordinary programs trust the stand-in of the run.
//
// A user namespace can only be entered while the process has one thread, so this runs first
// thing in main. An identity mapping keeps the caller's files their own; its capabilities in
// the namespaces last until the next exec, so programs started from inside run unprivileged.

#include "standin/base/Error.hpp"

#include <optional>
#include <string>
#include <vector>

namespace standin {

class SandboxError : public StandinError {
public:
  SandboxError(const std::string& message, bool refused)
      : StandinError(message), refused_(refused) {}
  // True when the kernel refused the namespaces themselves (not allowed here), as opposed to a
  // failure once inside.
  bool refused() const { return refused_; }

private:
  bool refused_;
};

struct TrustedAuthority {
  std::string pem;
  // OpenSSL's subject hash, under which certificate folders find it.
  unsigned long subjectHash = 0;
};

struct SandboxSetup {
  // Names that resolve to 127.0.0.1.
  std::vector<std::string> hostNames;
  // An authority the system certificate folder trusts inside the sandbox.
  std::optional<TrustedAuthority> authority;
};

// Enters the sandbox. Throws SandboxError.
void enterLoopbackSandbox(const SandboxSetup& setup);

// True when the calling process runs as root (and so needs no user namespace).
bool runningAsRoot();

} // namespace standin
