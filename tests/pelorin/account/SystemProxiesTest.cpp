#include "pelorin/account/SystemProxies.hpp"

#include <QUrl>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The system's rule as a counter: the proxy it names carries the number of the lookup.
struct CountingRule {
  int lookups = 0;
  pelorin::SystemProxies::Lookup lookup() {
    return [this](const QNetworkProxyQuery&) {
      ++lookups;
      return QList<QNetworkProxy>{
          QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), lookups)};
    };
  }
};

quint16 portOf(const QList<QNetworkProxy>& proxies) {
  return proxies.value(0).port();
}

QNetworkProxyQuery queryFor(const QString& url) {
  return QNetworkProxyQuery(QUrl(url));
}

TEST(SystemProxiesTest, OneAddressIsAskedOnceAMinute) {
  pelorin::ManualClock clock;
  CountingRule rule;
  pelorin::SystemProxies proxies(clock, rule.lookup());
  const auto service = queryFor(QStringLiteral("https://api.pelorin.test/api/photos"));
  EXPECT_EQ(portOf(proxies.queryProxy(service)), 1);
  // Another path on the same host shares the answer; another host, port or scheme does not.
  EXPECT_EQ(
      portOf(proxies.queryProxy(queryFor(QStringLiteral("https://api.pelorin.test/api/feed?x=1")))),
      1);
  EXPECT_EQ(
      portOf(proxies.queryProxy(queryFor(QStringLiteral("https://img1.pelorin.test/r1/list.jpg")))),
      2);
  EXPECT_EQ(
      portOf(proxies.queryProxy(queryFor(QStringLiteral("https://api.pelorin.test:8443/api")))), 3);
  EXPECT_EQ(portOf(proxies.queryProxy(queryFor(QStringLiteral("http://api.pelorin.test/api")))), 4);
  EXPECT_EQ(rule.lookups, 4);

  // A change of the system's settings is seen within the minute.
  clock.advance(59s);
  EXPECT_EQ(portOf(proxies.queryProxy(service)), 1);
  clock.advance(1s);
  EXPECT_EQ(portOf(proxies.queryProxy(service)), 5);
  EXPECT_EQ(portOf(proxies.queryProxy(service)), 5);
}

// Factories over one store (each network manager owns its own factory) share the answers: a
// manager made per transfer does not ask the system's rule again.
TEST(SystemProxiesTest, FactoriesOverOneStoreShareTheAnswers) {
  pelorin::ManualClock clock;
  CountingRule rule;
  const auto answers = pelorin::SystemProxies::newAnswers();
  const auto upload = queryFor(QStringLiteral("https://uploads.objects.pelorin.test/k1"));
  for (int transfer = 0; transfer < 3; ++transfer) {
    pelorin::SystemProxies proxies(clock, rule.lookup(), answers);
    EXPECT_EQ(portOf(proxies.queryProxy(upload)), 1);
  }
  EXPECT_EQ(rule.lookups, 1);
  clock.advance(60s);
  EXPECT_EQ(portOf(pelorin::SystemProxies(clock, rule.lookup(), answers).queryProxy(upload)), 2);
  // A factory with a store of its own asks for itself.
  EXPECT_EQ(portOf(pelorin::SystemProxies(clock, rule.lookup()).queryProxy(upload)), 3);
}

TEST(SystemProxiesTest, ManyAddressesNeverGrowTheAnswersWithoutBound) {
  pelorin::ManualClock clock;
  CountingRule rule;
  pelorin::SystemProxies proxies(clock, rule.lookup());
  for (int i = 0; i < 1000; ++i) {
    proxies.queryProxy(queryFor(QStringLiteral("https://h%1.pelorin.test/").arg(i)));
  }
  EXPECT_EQ(rule.lookups, 1000);
  // The newest answers are still kept.
  proxies.queryProxy(queryFor(QStringLiteral("https://h999.pelorin.test/")));
  EXPECT_EQ(rule.lookups, 1000);
}

} // namespace
