#pragma once

// The signed-in session kept between runs as one item of the user's keychain (the Secret Service
// of the desktop, through QtKeychain): the item's service is the bundle identifier followed by
// ".session", its key the service base address, its data the credentials' JSON. A build for
// another service address therefore never sees the sessions of this one.
//
// The store keeps no copy: every read goes to the keychain. Its operations run one at a time, in
// the order they were asked for, so a sign-out's deletion can never be overtaken by a rewrite
// asked for before it. The keychain is never replaced by a file: where no Secret Service runs,
// every operation fails with its message (a sign-in then reports "无法将登录信息存入钥匙串").
// GUI thread only; the keychain works asynchronously, so nothing here blocks. The store must
// outlive the operations it runs (the account holds it shared while one runs).

#include "pelorin/account/AccountStore.hpp"
#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/kit/Turnstile.hpp"

#include <QString>

namespace pelorin {

class KeychainAccountStore final : public AccountStore {
public:
  // The item of `settings`' service (its bundle identifier and base address). Touches nothing.
  explicit KeychainAccountStore(const ServiceSettings& settings);

  // The item's data, or nothing when there is no item. Fails with "无法读取钥匙串".
  QCoro::Task<std::optional<QByteArray>> read() override;
  // Bytes replace the item's data (adding the item when needed); fails with
  // "无法将登录信息存入钥匙串". Nothing deletes the item (deleting a missing item succeeds); fails
  // with "未能清除登录信息，请重试退出".
  QCoro::Task<> write(std::optional<QByteArray> bytes) override;

  const QString& service() const { return service_; }
  const QString& key() const { return key_; }

private:
  QString service_;
  QString key_;
  Turnstile turns_;
};

} // namespace pelorin
