#include "support/StandinHarness.hpp"

namespace support {

StandinHarness::StandinHarness(const std::function<void(standin::Config&)>& adjust) {
  config_.dataFolder = folder_ / "standin";
  config_.clock = clock_.clock();
  config_.kdf = standin::KdfCost{4, 8, 1};
  config_.threads = 16;
  if (adjust) {
    adjust(config_);
  }
  standin_ = std::make_unique<standin::Standin>(config_);
  if (const auto* authority = standin_->authority()) {
    authority_ = QSslCertificate(QByteArray::fromStdString(authority->certificatePem()));
  }
  // Kept so that restart() reuses this identity and `authority_` stays valid.
  config_.identity = standin_->identity();
}

StandinHarness::~StandinHarness() {
  standin_->stop();
}

void StandinHarness::restart() {
  const bool wasRunning = standin_->running();
  // Destroyed first, since assigning directly would build the new one while the old still existed.
  standin_.reset();
  standin_ = std::make_unique<standin::Standin>(config_);
  if (wasRunning) {
    standin_->start();
  }
}

QString StandinHarness::api(const QString& path) const {
  return "https://" + QString::fromStdString(config_.hosts.service) + path;
}

QString StandinHarness::image(int host, const QString& path) const {
  // Any number but 1 selects the second image host.
  const auto& name = host == 1 ? config_.hosts.image1 : config_.hosts.image2;
  return "https://" + QString::fromStdString(name) + path;
}

standin::User StandinHarness::addUser(const std::string& email, const std::string& password,
                                      bool disabled) {
  return standin_->accounts().createUser(email, std::nullopt, password, disabled);
}

} // namespace support
