#pragma once

// TLS identities of the stand-in. Each run makes its own certificate authority (EC P-256) in
// memory and one leaf certificate from it that covers every host name of the service and
// 127.0.0.1; whoever talks to the stand-in trusts that authority for this run only. An identity
// can also come from PEM files, and be written to them. `selfSigned` makes an identity no one
// trusts, for the hostile "untrusted certificate" mode.

#include <memory>
#include <openssl/types.h>
#include <string>
#include <vector>

namespace standin {

class TlsIdentity {
public:
  TlsIdentity(std::shared_ptr<X509> certificate, std::shared_ptr<EVP_PKEY> key);

  // Reads a certificate and its private key from PEM files. Throws StandinError.
  static TlsIdentity fromPemFiles(const std::string& certificatePath, const std::string& keyPath);

  X509* certificate() const { return certificate_.get(); }
  EVP_PKEY* key() const { return key_.get(); }
  std::string certificatePem() const;
  std::string keyPem() const;
  // Writes the certificate and (owner-only) the key as PEM files.
  void writePem(const std::string& certificatePath, const std::string& keyPath) const;

private:
  std::shared_ptr<X509> certificate_;
  std::shared_ptr<EVP_PKEY> key_;
};

// Who a leaf certificate is for.
struct CertificateNames {
  std::vector<std::string> hosts;
  std::vector<std::string> addresses;
};

class TestAuthority {
public:
  // A new authority with a fresh key; its certificate is valid from an hour ago for 30 days.
  explicit TestAuthority(const std::string& commonName);

  const TlsIdentity& identity() const { return identity_; }
  std::string certificatePem() const { return identity_.certificatePem(); }
  // OpenSSL's subject hash of the authority, the name ("<hash>.0") under which certificate
  // folders find it.
  unsigned long subjectHash() const;

  // A server certificate signed by this authority.
  TlsIdentity issue(const CertificateNames& names) const;

private:
  TlsIdentity identity_;
};

// A server certificate for `names` that signs itself: valid in form, trusted by nobody.
TlsIdentity selfSigned(const CertificateNames& names);

} // namespace standin
