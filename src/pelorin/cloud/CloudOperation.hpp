#pragma once

// The runner of a cloud view's service calls: one action at a time, `busy` while it runs, and a
// failure turned into one line of text for the view's status line. A cancellation is never
// shown. Every view that calls the cloud owns a runner of its own (as its Qt child) and calls
// cancel() when it closes; the destructor cancels too, and a running action never touches a
// runner that is gone.

#include "ostrel/base/Error.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace pelorin {

class CloudOperation final : public QObject {
  Q_OBJECT

public:
  // The action gets the token of its run: cancel() stops it, and with it its request in flight.
  using Action = std::function<QCoro::Task<>(ostrel::CancelToken)>;

  explicit CloudOperation(QObject* parent = nullptr);
  ~CloudOperation() override;

  bool busy() const { return busy_; }
  // The text of the last failed action; cleared when the next one starts, never set on success.
  const std::optional<QString>& message() const { return message_; }

  // Starts `action` on the next turn of the event loop, unless an action is running (then the
  // call is dropped and changes nothing). `busy` is set and the message cleared at once.
  void run(Action action);
  // Stops the running action, if any; it ends as a cancellation and shows nothing.
  void cancel();

  // The user-facing text of a failure, or nothing for a cancellation.
  static std::optional<QString> failureText(const std::exception_ptr& failure);

Q_SIGNALS:
  void busyChanged(bool busy);
  void messageChanged();

private:
  static QCoro::Task<> perform(QPointer<CloudOperation> self, Action action,
                               ostrel::CancelToken token);
  void setBusy(bool busy);
  void setMessage(std::optional<QString> message);

  bool busy_ = false;
  std::optional<QString> message_;
  std::stop_source stop_;
};

} // namespace pelorin
