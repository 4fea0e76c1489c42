#include "pelorin/account/NetworkTransport.hpp"

#include "pelorin/account/NoRedirects.hpp"
#include "pelorin/account/SystemProxies.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/Background.hpp"

#include <QDir>
#include <QNetworkReply>
#include <algorithm>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

namespace pelorin {

namespace {

// Whether an answer with HTTP `status` that Qt ended with `error` arrived in full. Qt reports an
// unwelcome status (404, 500…) as an error of its own, and the answer is still a response. Below
// 400 only a clean ending counts: Qt also uses its content errors for a body it could not
// decompress, and that answer's body is partial or empty, not the server's.
bool arrivedWhole(int status, QNetworkReply::NetworkError error) {
  if (error == QNetworkReply::NoError) {
    return true;
  }
  return status >= 400 && ((error >= QNetworkReply::ContentAccessDenied &&
                            error <= QNetworkReply::UnknownContentError) ||
                           error == QNetworkReply::ProtocolInvalidOperationError ||
                           (error >= QNetworkReply::InternalServerError &&
                            error <= QNetworkReply::UnknownServerError));
}

// One request in flight. It lives as the reply's child and settles its promise exactly once,
// when the reply has finished; a reply destroyed before (its manager went away) leaves the
// promise unfulfilled, which the awaiting call takes as a cancellation.
class Exchange final : public QObject {
public:
  enum class Abort { none, cancelled, deadline, oversized, unwritable };

  Exchange(QNetworkReply& reply, const CallLimits& limits, const ostrel::CancelToken& token,
           Clock& clock)
      : QObject(&reply), reply_(reply), bodyToFile_(limits.bodyToFile),
        maxBytes_(std::min(limits.maxBytes,
                           limits.bodyToFile ? CallLimits::largestFile : CallLimits::largestBody)),
        promise_(Async::startedPromise<ServiceResponse>()) {
    connect(&reply, &QNetworkReply::metaDataChanged, this, [this] { checkAnnouncedLength(); });
    connect(&reply, &QNetworkReply::readyRead, this, [this] { take(); });
    connect(&reply, &QNetworkReply::finished, this, [this] { settle(); });
    if (limits.deadline > std::chrono::milliseconds::zero()) {
      deadline_ = clock.schedule(limits.deadline, this, [this] { abort(Abort::deadline); });
    }
    // The token may be cancelled on any thread; the abort is queued to this object's thread.
    onCancel_.emplace(token.stopToken(), [this] {
      QMetaObject::invokeMethod(
          this, [this] { abort(Abort::cancelled); }, Qt::QueuedConnection);
    });
  }

  QFuture<ServiceResponse> future() { return promise_.future(); }

private:
  // Aborts the transfer for `reason`; the first reason counts. The abort is queued, so that the
  // reply is never aborted inside one of its own signals.
  void abort(Abort reason) {
    if (abort_ != Abort::none) {
      return;
    }
    abort_ = reason;
    if (!reply_.isFinished()) {
      QMetaObject::invokeMethod(&reply_, &QNetworkReply::abort, Qt::QueuedConnection);
    }
  }

  // The limit of the body being received: a file's, or for an answer kept in memory the
  // smaller of the call's and a JSON answer's when the call wanted a file (an error's body).
  qint64 limit() const {
    return file_ || !bodyToFile_ ? maxBytes_ : std::min(maxBytes_, CallLimits::json().maxBytes);
  }

  void checkAnnouncedLength() {
    if (bodyToFile_ && !file_ && !decided_) {
      decided_ = true;
      const int status = reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status >= 200 && status <= 299) {
        openFile();
      }
    }
    const QVariant length = reply_.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limit()) {
      abort(Abort::oversized);
    }
  }

  void openFile() {
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/pelorin-original-XXXXXX"));
    if (!file->open()) {
      abort(Abort::unwritable);
      return;
    }
    file_ = std::move(file);
  }

  void take() {
    if (!reply_.isOpen()) {
      return;
    }
    if (abort_ != Abort::none) {
      reply_.skip(reply_.bytesAvailable());
      return;
    }
    if (received_ + reply_.bytesAvailable() > limit()) {
      reply_.skip(reply_.bytesAvailable());
      abort(Abort::oversized);
      return;
    }
    const QByteArray chunk = reply_.readAll();
    received_ += chunk.size();
    if (!file_) {
      body_.append(chunk);
    } else if (file_->write(chunk) != chunk.size()) {
      abort(Abort::unwritable);
    }
  }

  void settle() {
    deadline_.cancel();
    // An answer without a body may finish before its headers were looked at.
    if (bodyToFile_ && !decided_ && abort_ == Abort::none) {
      checkAnnouncedLength();
    }
    take();
    try {
      promise_.addResult(outcome());
    } catch (...) {
      promise_.setException(std::current_exception());
    }
    promise_.finish();
    reply_.deleteLater();
  }

  ServiceResponse outcome() const {
    switch (abort_) {
    case Abort::cancelled:
      throw ostrel::Cancelled();
    case Abort::deadline:
      throw TransportFailure(TransportFailure::Kind::timedOut);
    case Abort::oversized:
      throw TransportFailure(TransportFailure::Kind::failed);
    case Abort::unwritable:
      throw TransportFailure(TransportFailure::Kind::unwritable);
    case Abort::none:
      break;
    }
    const QNetworkReply::NetworkError error = reply_.error();
    const QVariant status = reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0 && arrivedWhole(status.toInt(), error)) {
      if (file_ && !file_->flush()) {
        throw TransportFailure(TransportFailure::Kind::unwritable);
      }
      if (file_) {
        file_->close();
      }
      return {status.toInt(), body_, file_};
    }
    // Qt reports its own transfer timeout as a cancelled operation; the aborts of this client
    // are all recorded above.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
      throw TransportFailure(TransportFailure::Kind::timedOut);
    }
    throw TransportFailure(TransportFailure::Kind::failed);
  }

  QNetworkReply& reply_;
  const bool bodyToFile_;
  const qint64 maxBytes_;
  QPromise<ServiceResponse> promise_;
  QByteArray body_;
  // The body of a 2xx answer to a call that wanted a file; dropped (and removed) on failure.
  std::shared_ptr<QTemporaryFile> file_;
  // Whether the answer's status has been looked at for the file.
  bool decided_ = false;
  qint64 received_ = 0;
  Abort abort_ = Abort::none;
  Timer deadline_;
  // Last, so that a cancellation running on another thread is waited for before anything else
  // of this object goes.
  std::optional<std::stop_callback<std::function<void()>>> onCancel_;
};

// The system's authorities, read once per process (reading the certificate folder takes a while).
const QList<QSslCertificate>& systemAuthorities() {
  static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
  return authorities;
}

// Off the GUI thread: the TLS configuration trusting the system's authorities plus `extra`. The
// first configuration of the process also sets up the TLS backend. Sessions are kept (as
// `sessionTicket()` of a reply's configuration), to be resumed by later connections.
QSslConfiguration buildTls(const QList<QSslCertificate>& extra) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!extra.isEmpty()) {
    tls.setCaCertificates(systemAuthorities() + extra);
  }
  tls.setSslOption(QSsl::SslOptionDisableSessionTickets, false);
  tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
  return tls;
}

// The TLS sessions servers gave, so that a later connection resumes its handshake instead of
// doing all of it again: a transfer's transport is made fresh for every photo, and a connection
// the service closed after a second idle is made anew. A session is offered only to the host and
// port that gave it, and only by transports trusting the same authorities, so the certificate a
// resumed handshake stands on was checked for that very address under the same trust. Bounded:
// a few dozen addresses, sessions of a sane size; the oldest address goes first.
class TlsSessions {
public:
  static TlsSessions& process() {
    static TlsSessions sessions;
    return sessions;
  }

  QByteArray find(const QList<QSslCertificate>& authorities, const QUrl& url) const {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) {
      return kept.matches(authorities, url);
    });
    return found == kept_.end() ? QByteArray() : found->session;
  }

  void keep(const QList<QSslCertificate>& authorities, const QUrl& url, QByteArray session) {
    if (session.isEmpty() || session.size() > largestSession) {
      return;
    }
    const std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const Kept& kept) { return kept.matches(authorities, url); });
    if (kept_.size() >= addresses) {
      kept_.erase(kept_.begin());
    }
    kept_.push_back(Kept{authorities, url.host().toLower(), url.port(443), std::move(session)});
  }

private:
  static constexpr std::size_t addresses = 64;
  static constexpr qsizetype largestSession = qsizetype{64} << 10;

  struct Kept {
    QList<QSslCertificate> authorities;
    QString host;
    int port = 0;
    QByteArray session;

    bool matches(const QList<QSslCertificate>& others, const QUrl& url) const {
      return port == url.port(443) && host == url.host().toLower() && authorities == others;
    }
  };

  mutable std::mutex mutex_;
  std::vector<Kept> kept_;
};

// The TLS configuration of every transport with the same extra authorities, built once per
// process on the pool: a transport is made per photo upload, and the set-up would otherwise
// hold the GUI thread for every one. Two first callers may both build; the first to finish is
// kept. GUI thread only.
QCoro::Task<QSslConfiguration> sharedTls(QList<QSslCertificate> extra) {
  static std::vector<std::pair<QList<QSslCertificate>, QSslConfiguration>> built;
  const auto find = [&]() -> const QSslConfiguration* {
    for (const auto& [authorities, tls] : built) {
      if (authorities == extra) {
        return &tls;
      }
    }
    return nullptr;
  };
  if (const QSslConfiguration* known = find()) {
    co_return *known;
  }
  auto building = Async::run([extra] { return buildTls(extra); });
  QSslConfiguration tls = co_await Async::take(std::move(building));
  if (const QSslConfiguration* known = find()) {
    co_return *known;
  }
  built.emplace_back(extra, tls);
  co_return tls;
}

} // namespace

CallLimits CallLimits::download(qint64 maxBytes) {
  const qint64 capped = std::clamp<qint64>(maxBytes, 0, largestBody);
  const auto transfer = std::chrono::seconds(capped / (qint64{256} << 10));
  return {capped, std::chrono::minutes(2) + transfer};
}

CallLimits CallLimits::original() {
  CallLimits limits;
  limits.maxBytes = largestFile;
  limits.deadline = std::chrono::milliseconds::zero();
  limits.bodyToFile = true;
  return limits;
}

NetworkTransport::NetworkTransport(const ServiceSettings& settings, Clock* clock)
    : ownClock_(clock ? nullptr : std::make_unique<SteadyClock>()),
      clock_(clock ? *clock : *ownClock_), transferTimeout_(settings.transferTimeout),
      extraAuthorities_(settings.extraAuthorities), life_(std::make_shared<char>()) {}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<QNetworkAccessManager*> NetworkTransport::manager() {
  if (manager_) {
    co_return manager_.get();
  }
  const std::weak_ptr<char> life = life_;
  QSslConfiguration tls = co_await sharedTls(extraAuthorities_);
  if (life.expired()) {
    throw ostrel::Cancelled();
  }
  // Another call may have made it meanwhile.
  if (!manager_) {
    tls_ = std::move(tls);
    manager_ = std::make_unique<QNetworkAccessManager>();
    manager_->setCookieJar(nullptr);
    // The system's proxy for every request of this manager only (the application-wide setting
    // is left alone); answers shared by the process unless deadlines run on a given clock.
    manager_->setProxyFactory(ownClock_ ? SystemProxies::processWide()
                                        : new SystemProxies(clock_));
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  co_return manager_.get();
}

QNetworkRequest NetworkTransport::networkRequest(const ServiceRequest& request) const {
  QNetworkRequest built(request.url);
  NoRedirects::prepare(built);
  built.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  built.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  built.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  built.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  built.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  built.setTransferTimeout(static_cast<int>(transferTimeout_.count()));
  const QByteArray session = request.url.scheme() == QLatin1String("https")
                                 ? TlsSessions::process().find(extraAuthorities_, request.url)
                                 : QByteArray();
  if (session.isEmpty()) {
    built.setSslConfiguration(*tls_);
  } else {
    QSslConfiguration resumed = *tls_;
    resumed.setSessionTicket(session);
    built.setSslConfiguration(resumed);
  }
  for (const auto& [name, value] : request.headers) {
    built.setRawHeader(name, value);
  }
  return built;
}

QCoro::Task<ServiceResponse> NetworkTransport::send(ServiceRequest request) {
  request.token.check();
  QNetworkAccessManager& network = *co_await manager();
  // The TLS set-up may have been awaited: the call may have been cancelled meanwhile.
  request.token.check();
  const QNetworkRequest built = networkRequest(request);
  QNetworkReply* reply = request.body
                             ? network.sendCustomRequest(built, request.method, *request.body)
                             : network.get(built);
  NoRedirects(std::move(request.progress)).watch(*reply);
  // Connected before the exchange, which lets go of the reply when it has finished.
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [reply, authorities = extraAuthorities_] {
                     if (reply->url().scheme() == QLatin1String("https")) {
                       TlsSessions::process().keep(authorities, reply->url(),
                                                   reply->sslConfiguration().sessionTicket());
                     }
                   });
  auto* exchange = new Exchange(*reply, request.limits, request.token, clock_);
  QFuture<ServiceResponse> answer = exchange->future();
  co_return co_await Async::take(std::move(answer));
}

} // namespace pelorin
