/*
 * Builds, loads and saves X.509 certificates with their private keys through OpenSSL. A new
 * certificate takes the same path each time: make a key, draft the certificate with its public
 * half, add extensions, then sign. The order matters, because key identifiers are computed from
 * keys already in place and the signature covers everything set before it. Authority, issued and
 * self-signed certificates differ in their extensions and in whose name and key sign them. OpenSSL
 * objects that outlive a function are held by shared pointers with the matching free function, and
 * the failures checked for end in a StandinError.
 */
#include "standin/tls/Certificates.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"

#include <fcntl.h>
#include <fstream>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

constexpr long hour = 3600;
// In seconds, as X509_gmtime_adj takes them: 30 * 24 * 3600 = 2592000.
constexpr long validity = 30L * 24 * hour;

[[noreturn]] void fail(const std::string& what) {
  throw StandinError("TLS identity: " + what);
}

std::shared_ptr<EVP_PKEY> newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) {
    fail("cannot make an EC P-256 key");
  }
  return {key, EVP_PKEY_free};
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The data still belongs to the BIO, so it is copied into the string here, before the caller
  // frees the BIO.
  return {data, static_cast<std::size_t>(size)};
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context lets values such as "hash" and "keyid:always" read the keys and extensions of the
  // two certificates, so those must already be set.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) {
    fail("bad extension " + value);
  }
  // X509_add_ext stores a copy, so the extension made here is still ours to free. -1 appends it at
  // the end.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`, not yet signed and without extensions.
std::shared_ptr<X509> draft(EVP_PKEY* key, const std::string& commonName) {
  std::shared_ptr<X509> certificate(X509_new(), X509_free);
  // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(certificate.get(), 2);
  // A random positive 128-bit serial number, so no two runs ever reuse one.
  const std::string serialBytes = randomBytes(16);
  BIGNUM* serial =
      BN_bin2bn(reinterpret_cast<const unsigned char*>(serialBytes.data()), 16, nullptr);
  // Bit 127 is the top bit of the 16 bytes. ASN.1 integers are signed, so clearing it keeps the
  // encoding within 16 bytes: a first byte of 0xFF becomes 0x7F.
  BN_clear_bit(serial, 127);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get()));
  BN_free(serial);
  // Starting an hour back lets a peer whose clock runs slightly behind accept the certificate at
  // once.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -hour);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validity);
  X509_set_pubkey(certificate.get(), key);
  // This is the certificate's own name object, so the entries added below change the certificate
  // directly. The issuer name stays unset until sign().
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Pelorin stand-in"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return certificate;
}

// Must be the last step on a certificate: a later change to a name or an extension would no longer
// match the signature. For a self-signed one, `issuer` is the certificate itself.
void sign(X509* certificate, X509* issuer, EVP_PKEY* issuerKey) {
  X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
  if (X509_sign(certificate, issuerKey, EVP_sha256()) <= 0) {
    fail("cannot sign certificate");
  }
}

std::string alternativeNames(const CertificateNames& names) {
  std::string text;
  for (const auto& host : names.hosts) {
    text += concat({text.empty() ? "" : ",", "DNS:", host});
  }
  for (const auto& address : names.addresses) {
    text += concat({text.empty() ? "" : ",", "IP:", address});
  }
  return text;
}

void addServerExtensions(X509* certificate, X509* issuer, const CertificateNames& names) {
  addExtension(certificate, issuer, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(certificate, issuer, NID_key_usage, "critical,digitalSignature");
  addExtension(certificate, issuer, NID_ext_key_usage, "serverAuth");
  addExtension(certificate, issuer, NID_subject_key_identifier, "hash");
  // With no names at all the extension is left out instead of being built from an empty list.
  if (!names.hosts.empty() || !names.addresses.empty()) {
    addExtension(certificate, issuer, NID_subject_alt_name, alternativeNames(names));
  }
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    fail("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text, mode_t mode) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  // The mode given to open() is cut by the umask and ignored for an existing file, so fchmod sets
  // it exactly, and does so before any key bytes are written. A short write counts as a failure.
  if (fd < 0 || ::fchmod(fd, mode) != 0 ||
      ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    if (fd >= 0) {
      ::close(fd);
    }
    fail("cannot write " + path);
  }
  ::close(fd);
}

} // namespace

TlsIdentity::TlsIdentity(std::shared_ptr<X509> certificate, std::shared_ptr<EVP_PKEY> key)
    : certificate_(std::move(certificate)), key_(std::move(key)) {}

TlsIdentity TlsIdentity::fromPemFiles(const std::string& certificatePath,
                                      const std::string& keyPath) {
  const std::string certificateText = readFile(certificatePath);
  const std::string keyText = readFile(keyPath);
  // The BIO reads straight from the string without copying, so the text must outlive it.
  BIO* certificateBio =
      BIO_new_mem_buf(certificateText.data(), static_cast<int>(certificateText.size()));
  X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
  BIO_free(certificateBio);
  BIO* keyBio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  // One of the two may have been read while the other is null; the free functions accept null, so
  // both can be released here.
  if (!certificate || !key) {
    X509_free(certificate);
    EVP_PKEY_free(key);
    fail("no PEM certificate in " + certificatePath + " or no key in " + keyPath);
  }
  // Compares the key with the public key in the certificate, so a mismatched pair fails at loading
  // and not in a handshake.
  if (X509_check_private_key(certificate, key) != 1) {
    X509_free(certificate);
    EVP_PKEY_free(key);
    fail("the key in " + keyPath + " does not belong to " + certificatePath);
  }
  return {std::shared_ptr<X509>(certificate, X509_free),
          std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free)};
}

std::string TlsIdentity::certificatePem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate_.get());
  std::string text = bioText(bio);
  BIO_free(bio);
  return text;
}

std::string TlsIdentity::keyPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted; writePem therefore limits the file to
  // its owner.
  PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::string text = bioText(bio);
  BIO_free(bio);
  return text;
}

void TlsIdentity::writePem(const std::string& certificatePath, const std::string& keyPath) const {
  writeFile(certificatePath, certificatePem(), 0644);
  writeFile(keyPath, keyPem(), 0600);
}

TestAuthority::TestAuthority(const std::string& commonName)
    : identity_([&] {
        auto key = newKey();
        auto certificate = draft(key.get(), commonName);
        X509* self = certificate.get();
        // pathlen:0 lets this authority sign leaf certificates but no further authorities.
        addExtension(self, self, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(self, self, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(self, self, NID_subject_key_identifier, "hash");
        sign(self, self, key.get());
        return TlsIdentity(certificate, key);
      }()) {}

unsigned long TestAuthority::subjectHash() const {
  return X509_subject_name_hash(identity_.certificate());
}

TlsIdentity TestAuthority::issue(const CertificateNames& names) const {
  auto key = newKey();
  // The common name is the first host, or "localhost" when only addresses or nothing is given.
  auto certificate = draft(key.get(), names.hosts.empty() ? "localhost" : names.hosts.front());
  addServerExtensions(certificate.get(), identity_.certificate(), names);
  // Copies the authority's subject key identifier, which its constructor added; with "always" a
  // missing one is an error.
  addExtension(certificate.get(), identity_.certificate(), NID_authority_key_identifier,
               "keyid:always");
  sign(certificate.get(), identity_.certificate(), identity_.key());
  return {certificate, key};
}

TlsIdentity selfSigned(const CertificateNames& names) {
  auto key = newKey();
  auto certificate = draft(key.get(), names.hosts.empty() ? "localhost" : names.hosts.front());
  addServerExtensions(certificate.get(), certificate.get(), names);
  // Signed with its own key, so no chain leads from it to an authority.
  sign(certificate.get(), certificate.get(), key.get());
  return {certificate, key};
}

} // namespace standin
