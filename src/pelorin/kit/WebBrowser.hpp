#pragma once

// Opening a web page in the user's default browser, behind an interface so that tests can watch
// it. The application never loads these pages itself. The standard one asks the desktop
// (QDesktopServices), and only for http and https addresses.

#include <QUrl>
#include <memory>

namespace pelorin {

class WebBrowser {
public:
  virtual ~WebBrowser() = default;

  // Opens `address` in the browser. Nothing is reported: a desktop without a browser shows
  // nothing.
  virtual void open(const QUrl& address) = 0;

  // The installed browser, or the desktop's default one.
  static std::shared_ptr<WebBrowser> standard();
  // Installs `browser` as the standard one; nothing (null) installs the desktop's again.
  static void setStandard(std::shared_ptr<WebBrowser> browser);
};

// `base` with `component` appended as one more path segment ("https://host/x" and "register"
// give "https://host/x/register"), keeping exactly one "/" between them.
QUrl appendingPathComponent(const QUrl& base, const QString& component);

} // namespace pelorin
