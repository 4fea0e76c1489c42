#pragma once

// The system's proxy rule for the service client's requests, asked once a minute per address.
//
// The system's answer comes from the desktop's settings or a proxy script, looked up for every
// request on one helper thread while the asking thread waits: a page of pictures would queue
// dozens of identical lookups. The answer for a scheme, host and port is kept for a minute, so
// a change of the system's settings still takes effect without a restart.
//
// Factories made with `processWide` share one store of answers for the whole process, timed on
// a steady clock: each upload's transfer has a network manager of its own, and a store per
// manager would ask the system's rule again for every photo, with the GUI thread waiting.

#include "pelorin/kit/Clock.hpp"

#include <QHash>
#include <QNetworkProxyFactory>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace pelorin {

class SystemProxies final : public QNetworkProxyFactory {
public:
  using Lookup = std::function<QList<QNetworkProxy>(const QNetworkProxyQuery&)>;

  static constexpr std::chrono::seconds keptFor{60};

  // Asks `lookup` (the system's rule unless given) and times the answers on `clock`, which must
  // outlive this factory.
  // The answers kept; factories made over one store share them.
  struct Answers;

  explicit SystemProxies(Clock& clock, Lookup lookup = {});
  SystemProxies(Clock& clock, Lookup lookup, std::shared_ptr<Answers> answers);
  static std::shared_ptr<Answers> newAnswers();
  // A factory (for a manager to own) over the system's rule and the process's store of answers.
  static SystemProxies* processWide();

  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

private:
  struct Answer {
    QList<QNetworkProxy> proxies;
    Clock::TimePoint at;
  };
  Clock& clock_;
  Lookup lookup_;
  std::shared_ptr<Answers> answers_;
};

} // namespace pelorin
