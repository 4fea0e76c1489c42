#pragma once

// A stand-in for one test: its own temporary data folder, a clock the test moves, a cheap
// password-hashing cost, and the client's HTTP stack trusting the authority of the run.

#include "fixtures/TempDir.hpp"
#include "standin/Standin.hpp"
#include "support/HttpProbe.hpp"
#include "support/LoopbackSandbox.hpp"

#include <QSslCertificate>
#include <QString>
#include <functional>
#include <memory>

namespace support {

// A fixed start time: 2025-06-15 12:00:00.000 UTC.
inline constexpr standin::Millis harnessStart = 1'749'988'800'000;

class StandinHarness {
public:
  explicit StandinHarness(const std::function<void(standin::Config&)>& adjust = {});
  ~StandinHarness();

  standin::Standin& operator*() { return *standin_; }
  standin::Standin* operator->() { return standin_.get(); }

  // Stops the stand-in and opens a new one on the same data folder with the same identity.
  void restart();

  standin::ManualClock& clock() { return clock_; }
  const fixtures::TempDir& folder() const { return folder_; }
  QSslCertificate authority() const { return authority_; }

  // The client's HTTP stack trusting the run's authority.
  HttpProbe probe(int timeoutMs = 60000) const { return HttpProbe(authority_, timeoutMs); }

  // https:// addresses on the service host and the other hosts.
  QString api(const QString& path) const;
  QString image(int host, const QString& path) const;

  standin::User addUser(const std::string& email, const std::string& password,
                        bool disabled = false);

private:
  fixtures::TempDir folder_;
  standin::ManualClock clock_{harnessStart};
  standin::Config config_;
  std::unique_ptr<standin::Standin> standin_;
  QSslCertificate authority_;
};

// A test against a stand-in running in the loopback sandbox; `prepare` adds what the test needs
// before the start. Skipped, like every network test, outside the sandbox.
class RunningStandinTest : public SandboxedTest {
protected:
  void SetUp() override {
    SandboxedTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    harness_ = std::make_unique<StandinHarness>();
    prepare(*harness_);
    (*harness_)->start();
  }
  virtual void prepare(StandinHarness&) {}

  std::unique_ptr<StandinHarness> harness_;
};

} // namespace support
