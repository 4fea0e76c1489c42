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

SystemProxies::SystemProxies(Clock& clock, Lookup lookup)
    : clock_(clock), lookup_(lookup ? std::move(lookup) : Lookup(&systemProxyForQuery)) {}

QList<QNetworkProxy> SystemProxies::queryProxy(const QNetworkProxyQuery& query) {
  const QString address = addressOf(query);
  {
    const std::lock_guard lock(mutex_);
    const auto found = answers_.constFind(address);
    if (found != answers_.cend() && clock_.now() - found->at < keptFor) {
      return found->proxies;
    }
  }
  // Asked outside the lock: the system's rule may take a while (a proxy script).
  QList<QNetworkProxy> proxies = lookup_(query);
  const std::lock_guard lock(mutex_);
  if (answers_.size() >= keptAddresses) {
    answers_.clear();
  }
  answers_.insert(address, {proxies, clock_.now()});
  return proxies;
}

} // namespace pelorin
