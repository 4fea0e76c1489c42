#include "pelorin/account/SystemProxies.hpp"

namespace pelorin {

namespace {

// Answers are kept for at most this many addresses; the service and its picture hosts are few.
constexpr qsizetype keptAddresses = 64;

QString addressOf(const QNetworkProxyQuery& query) {
  return QString::number(static_cast<int>(query.queryType())) + u' ' + query.protocolTag() + u' ' +
         query.peerHostName() + u' ' + QString::number(query.peerPort());
}

} // namespace

struct SystemProxies::Answers {
  std::mutex mutex;
  QHash<QString, Answer> kept;
};

std::shared_ptr<SystemProxies::Answers> SystemProxies::newAnswers() {
  return std::make_shared<Answers>();
}

SystemProxies::SystemProxies(Clock& clock, Lookup lookup)
    : SystemProxies(clock, std::move(lookup), newAnswers()) {}

SystemProxies::SystemProxies(Clock& clock, Lookup lookup, std::shared_ptr<Answers> answers)
    : clock_(clock), lookup_(lookup ? std::move(lookup) : Lookup(&systemProxyForQuery)),
      answers_(std::move(answers)) {}

SystemProxies* SystemProxies::processWide() {
  // Only read for the time: no deadlines, so no timer of its own.
  class TimeOnly final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
  };
  static TimeOnly clock;
  static const std::shared_ptr<Answers> answers = newAnswers();
  return new SystemProxies(clock, {}, answers);
}

QList<QNetworkProxy> SystemProxies::queryProxy(const QNetworkProxyQuery& query) {
  const QString address = addressOf(query);
  {
    const std::lock_guard lock(answers_->mutex);
    const auto found = answers_->kept.constFind(address);
    if (found != answers_->kept.cend() && clock_.now() - found->at < keptFor) {
      return found->proxies;
    }
  }
  // Asked outside the lock: the system's rule may take a while (a proxy script).
  QList<QNetworkProxy> proxies = lookup_(query);
  const std::lock_guard lock(answers_->mutex);
  if (answers_->kept.size() >= keptAddresses) {
    answers_->kept.clear();
  }
  answers_->kept.insert(address, {proxies, clock_.now()});
  return proxies;
}

} // namespace pelorin
