#pragma once

// Where the signed-in session is kept between runs: the account reads, replaces and deletes its
// stored credentials (the JSON of `Account::Credentials`) through this interface and never looks
// at how they are stored. Both operations may fail with `AccountError`, whose message the account
// shows as it is.

#include <QByteArray>
#include <QCoroTask>
#include <optional>

namespace pelorin {

class AccountStore {
public:
  virtual ~AccountStore() = default;

  // The stored bytes, or nothing when nothing is stored.
  virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
  // With bytes, replaces what is stored (storing them when nothing was); with nothing, deletes
  // what is stored (deleting nothing succeeds).
  virtual QCoro::Task<> write(std::optional<QByteArray> bytes) = 0;
};

} // namespace pelorin
