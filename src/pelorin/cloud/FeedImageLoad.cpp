// Loading a remote picture: the download through the service client or the image transport,
// then the decode on the decoders' pool.
#include "pelorin/account/Account.hpp"
#include "pelorin/account/NetworkTransport.hpp"
#include "pelorin/cloud/FeedImage.hpp"
#include "pelorin/cloud/RemoteImageDecode.hpp"
#include "pelorin/cloud/RemoteImageError.hpp"
#include "pelorin/kit/Async.hpp"

#include <QPointer>
#include <algorithm>

namespace pelorin {

namespace {

using namespace std::chrono_literals;

// How long a picture's transfer may go without bytes moving.
constexpr std::chrono::milliseconds imageTransferTimeout = 25s;

// The transport of pictures on the image hosts: one per account, made at its first picture and
// kept for the account's life, over the account's service settings (its authorities, its
// proxy rule) with the pictures' transfer timeout, or the account's own when that is shorter.
// It shares the service transport's rules: no redirect followed, no cookie, cache or stored
// credential; it is a transport of its own so that no picture host ever shares a connection or
// a setting with the service's calls.
class ImageSession final : public QObject {
public:
  explicit ImageSession(Account& account)
      : QObject(&account), transport_(settingsFor(account.settings())) {
    setObjectName(QString::fromLatin1(name));
  }

  static NetworkTransport& of(Account& account) {
    auto* session = account.findChild<QObject*>(QString::fromLatin1(name),
                                                Qt::FindDirectChildrenOnly);
    if (session == nullptr) {
      session = new ImageSession(account);
    }
    return static_cast<ImageSession*>(session)->transport_;
  }

private:
  static constexpr const char* name = "pelorin-image-session";

  static ServiceSettings settingsFor(ServiceSettings settings) {
    settings.transferTimeout = std::min(settings.transferTimeout, imageTransferTimeout);
    return settings;
  }

  NetworkTransport transport_;
};

QCoro::Task<QByteArray> download(FeedImage image, QPointer<Account> account,
                                 ostrel::CancelToken token) {
  const CallLimits limits = CallLimits::download(FeedImage::maxDownloadBytes);
  if (const std::optional<QString> path = image.apiPath()) {
    ServiceCall call(*path, token);
    call.authenticated = image.privatePath().has_value();
    call.limits = limits;
    co_return co_await account->request(std::move(call));
  }
  ServiceRequest request;
  request.url = image.url();
  request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*")});
  request.limits = limits;
  request.token = token;
  ServiceResponse response = co_await ImageSession::of(*account).send(std::move(request));
  if (response.status != 200) {
    throw RemoteImageError(RemoteImageError::Kind::badServerResponse);
  }
  co_return std::move(response.body);
}

QCoro::Task<QImage> loadImage(FeedImage image, QPointer<Account> account, int pixels,
                              ostrel::CancelToken token) {
  token.check();
  if (account.isNull()) {
    throw ostrel::Cancelled();
  }
  QByteArray bytes = co_await download(std::move(image), account, token);
  // Given up while downloading: the picture is not wanted any more.
  token.check();
  auto decoding = decodeRemoteImage(std::move(bytes), pixels, token);
  co_return co_await Async::take(std::move(decoding));
}

} // namespace

QCoro::Task<QImage> FeedImage::load(Account& account, int pixels, ostrel::CancelToken token) const {
  return loadImage(*this, QPointer<Account>(&account), pixels, std::move(token));
}

} // namespace pelorin
