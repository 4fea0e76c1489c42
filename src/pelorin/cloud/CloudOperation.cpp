/*
 * Runs one asynchronous action at a time and turns its outcome into a busy flag and an optional
 * message, each signalled when it changes. The action gets a cancellation token, and whatever it
 * throws becomes display text, or none when it was cancelled. The coroutine can outlive the
 * object, so it reaches it only through a guarded pointer.
 */
#include "pelorin/cloud/CloudOperation.hpp"

#include "ostrel/base/Files.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/CloudFailure.hpp"

#include <QPointer>

namespace pelorin {

CloudOperation::CloudOperation(QObject* parent) : QObject(parent) {}

CloudOperation::~CloudOperation() {
  stop_.request_stop();
}

void CloudOperation::run(Action action) {
  // A second run while one is going is dropped, not queued.
  if (busy_) {
    return;
  }
  // Clearing first also makes a repeated failure with the same text signal again.
  setMessage(std::nullopt);
  setBusy(true);
  // A stop request cannot be taken back, so after a cancel() the old source would end every later
  // run at once.
  stop_ = std::stop_source();
  ostrel::CancelToken token(stop_.get_token());
  // Started from the event loop, like any task: a cancel() before then never calls the action.
  QMetaObject::invokeMethod(
      this,
      [this, action = std::move(action), token = std::move(token)]() mutable {
        perform(QPointer<CloudOperation>(this), std::move(action), std::move(token));
      },
      Qt::QueuedConnection);
}

void CloudOperation::cancel() {
  stop_.request_stop();
}

QCoro::Task<> CloudOperation::perform(QPointer<CloudOperation> self, Action action,
                                      ostrel::CancelToken token) {
  std::optional<QString> message;
  try {
    token.check();
    co_await action(token);
  } catch (...) {
    message = failureText(std::current_exception());
  }
  // The object may have been destroyed during the await; its destructor only requests the stop.
  if (self.isNull()) {
    co_return;
  }
  // The message is set before busy falls, so a listener to busyChanged already finds the outcome.
  if (message) {
    self->setMessage(std::move(message));
  }
  self->setBusy(false);
}

std::optional<QString> CloudOperation::failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ostrel::Cancelled&) {
    return std::nullopt;
  } catch (const ostrel::JsonError&) {
    return QStringLiteral("暂时无法读取内容");
  } catch (const CloudFailure& error) {
    return QString::fromStdString(error.message);
  } catch (const AccountError& error) {
    return QString::fromStdString(error.message);
  } catch (const ostrel::OstrelError& error) {
    return QString::fromStdString(error.message);
  } catch (const ostrel::FileError& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    // A library's own description is English and technical: never shown.
    return QStringLiteral("操作未能完成，请重试");
  }
}

void CloudOperation::setBusy(bool busy) {
  if (busy_ != busy) {
    busy_ = busy;
    Q_EMIT busyChanged(busy_);
  }
}

void CloudOperation::setMessage(std::optional<QString> message) {
  if (message_ != message) {
    message_ = std::move(message);
    Q_EMIT messageChanged();
  }
}

} // namespace pelorin
