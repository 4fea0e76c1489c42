/*
 * Keeps one replaceable browser object in a function-local static, created on first use, and
 * builds page addresses by extending a base path.
 */
#include "pelorin/kit/WebBrowser.hpp"

#include <QDesktopServices>

namespace pelorin {

namespace {

class DesktopBrowser final : public WebBrowser {
public:
  void open(const QUrl& address) override {
    const QString scheme = address.scheme();
    // Any other scheme, such as file or mailto, is dropped silently and never reaches the desktop.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
      return;
    }
    QDesktopServices::openUrl(address);
  }
};

// Set and read on the GUI thread only.
std::shared_ptr<WebBrowser>& installed() {
  static std::shared_ptr<WebBrowser> browser = std::make_shared<DesktopBrowser>();
  return browser;
}

} // namespace

std::shared_ptr<WebBrowser> WebBrowser::standard() {
  return installed();
}

void WebBrowser::setStandard(std::shared_ptr<WebBrowser> browser) {
  installed() = browser ? std::move(browser) : std::make_shared<DesktopBrowser>();
}

QUrl appendingPathComponent(const QUrl& base, const QString& component) {
  QUrl address = base;
  QString path = base.path();
  // "/x" and "/x/" both lead to "/x/register", and an empty path becomes "/register". Only the
  // path is replaced, so a query in the base stays.
  if (!path.endsWith(QLatin1Char('/'))) {
    path += QLatin1Char('/');
  }
  address.setPath(path + component);
  return address;
}

} // namespace pelorin
