// The client side of Account: every service call goes through `request` (and `write`, which
// checks and serialises a JSON body first), under one set of rules about the path, the headers,
// the method and body, the session's revision and the status of the answer.
#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountError.hpp"

#include <QPointer>
#include <algorithm>
#include <array>

namespace pelorin {

namespace {

constexpr std::string_view invalidAddress = "无效的接口地址";
// A body meant for a file that could not be written there.
constexpr std::string_view unwritable = "无法保存下载的文件，请检查磁盘空间";

void addHeader(ServiceRequest& request, const char* name, QByteArray value) {
  request.headers.append(QPair<QByteArray, QByteArray>(name, std::move(value)));
}

AccountError failure(std::string_view message) {
  return AccountError(std::string(message));
}

// Paths that deliver images rather than JSON.
bool imageFamily(const QString& path) {
  return path.startsWith(QStringLiteral("/api/files/")) ||
         path.startsWith(QStringLiteral("/api/photo-revisions/"));
}

// True when a segment of `path` (the part before any query or fragment) is "." or "..", written
// plainly or percent-encoded. The service would resolve such a path to another one than the
// client checked.
bool hasDotSegment(QStringView path) {
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (path[i] == u'?' || path[i] == u'#') {
      path.truncate(i);
      break;
    }
  }
  for (const QStringView segment : path.split(u'/')) {
    const QByteArray decoded = QByteArray::fromPercentEncoding(segment.toUtf8());
    if (decoded == "." || decoded == "..") {
      return true;
    }
  }
  return false;
}

} // namespace

QUrl Account::serviceAddress(const QString& path) const {
  if (!path.startsWith(QStringLiteral("/api/")) || hasDotSegment(path)) {
    throw failure(invalidAddress);
  }
  const QUrl address(settings_.baseText() + path, QUrl::StrictMode);
  if (!address.isValid() || hasDotSegment(address.path(QUrl::FullyEncoded)) ||
      !address.adjusted(QUrl::NormalizePathSegments)
           .path(QUrl::FullyEncoded)
           .startsWith(QStringLiteral("/api/"))) {
    throw failure(invalidAddress);
  }
  return address;
}

ServiceRequest Account::outgoing(const ServiceCall& call, const QUrl& address) const {
  ServiceRequest request;
  request.url = address;
  request.limits = call.limits;
  request.token = call.token;
  if (imageFamily(address.path(QUrl::FullyEncoded))) {
    addHeader(request, "Accept", "image/*");
    addHeader(request, "Sec-Fetch-Mode", "same-origin");
  } else {
    addHeader(request, "Accept", "application/json");
  }
  // Only a call with a body applies its method; every read goes out as a GET.
  if (call.body) {
    request.method = call.method;
    request.body = call.body;
    addHeader(request, "Content-Type", "application/json");
  }
  return request;
}

QCoro::Task<QByteArray> Account::request(ServiceCall call) {
  call.limits.bodyToFile = false;
  ServiceResponse response = co_await exchange(std::move(call));
  co_return std::move(response.body);
}

QCoro::Task<std::shared_ptr<QTemporaryFile>> Account::requestFile(ServiceCall call) {
  call.limits.bodyToFile = true;
  ServiceResponse response = co_await exchange(std::move(call));
  if (!response.file) {
    // A transport that kept the body in memory after all.
    auto file = std::make_shared<QTemporaryFile>();
    if (!file->open() || file->write(response.body) != response.body.size() || !file->flush()) {
      throw failure(unwritable);
    }
    file->close();
    response.file = std::move(file);
  }
  co_return std::move(response.file);
}

QCoro::Task<ServiceResponse> Account::exchange(ServiceCall call) {
  call.token.check();
  const QUrl address = serviceAddress(call.path);
  ServiceRequest request = outgoing(call, address);
  const std::int64_t revision = revision_;
  if (call.authenticated) {
    if (signingOut_) {
      throw ostrel::Cancelled();
    }
    if (!credentials_) {
      throw failure("请先登录");
    }
    addHeader(request, "Authorization", "Bearer " + QByteArray::fromStdString(credentials_->token));
  }

  const QPointer<Account> self(this);
  ServiceResponse response;
  try {
    response = co_await transport_->send(std::move(request));
  } catch (const TransportFailure& transport) {
    switch (transport.kind) {
    case TransportFailure::Kind::timedOut:
      throw failure("连接超时，请重试");
    case TransportFailure::Kind::unwritable:
      throw failure(unwritable);
    case TransportFailure::Kind::failed:
      break;
    }
    throw failure("无法连接 Pelorin，请检查网络");
  }
  // An answer after a cancellation, or after the session it was asked under has ended, is
  // dropped before its status is looked at: it neither returns data nor signs out again.
  if (!self || call.token.cancelled() || (call.authenticated && revision_ != revision)) {
    throw ostrel::Cancelled();
  }
  co_return co_await answer(std::move(response), call.authenticated,
                            imageFamily(address.path(QUrl::FullyEncoded)), call.body.has_value());
}

QCoro::Task<ServiceResponse> Account::answer(ServiceResponse response, bool authenticated,
                                             bool image, bool bodySent) {
  const int status = response.status;
  if (status >= 200 && status <= 299) {
    co_return std::move(response);
  }
  if (status == 401 && image) {
    // An image the service will not show this user: the session itself is fine.
    throw failure("无法读取照片");
  }
  if (status == 401 && authenticated) {
    co_await clearSession(true);
    throw failure("登录已过期，请重新登录");
  }
  // Only the login is unauthenticated and carries a body.
  const bool login = !authenticated && bodySent;
  if (status == 400 && login) {
    throw failure("邮箱格式不正确");
  }
  if (status == 401 && login) {
    throw failure("邮箱或密码错误");
  }
  if (status == 429) {
    throw failure("请求过于频繁，请稍后重试");
  }
  if (status == 403 && login) {
    throw failure("账号已停用");
  }
  throw AccountResponseError::fromReply(
      status, std::string_view(response.body.constData(), response.body.size()));
}

QCoro::Task<QByteArray> Account::write(QString path, QByteArray method, JsonBody::Object body,
                                       ostrel::CancelToken token, CallLimits limits) {
  static constexpr std::array<std::string_view, 4> methods{"POST", "PUT", "PATCH", "DELETE"};
  const bool known =
      std::find(methods.begin(), methods.end(),
                std::string_view(method.constData(), method.size())) != methods.end();
  if (!known || !validMembers(body)) {
    throw failure("请求参数无效");
  }
  QByteArray json = QByteArray::fromStdString(ostrel::toJson(JsonBody(std::move(body))));
  ServiceCall call(std::move(path), std::move(token));
  call.body = std::move(json);
  call.method = std::move(method);
  call.limits = limits;
  co_return co_await request(std::move(call));
}

} // namespace pelorin
