// The run's certificate authority and the stand-in's certificates, checked with OpenSSL's own
// verification: the leaf is trusted through the authority for every service name and loopback
// address and for nothing else; the self-signed identity is trusted by nobody.
#include "standin/tls/Certificates.hpp"

#include "fixtures/TempDir.hpp"
#include "standin/Config.hpp"
#include "standin/Standin.hpp"
#include "standin/base/Error.hpp"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Verifies `leaf` against `authority` for the host name or IP address `name`.
bool trusted(const standin::TlsIdentity& leaf, const standin::TestAuthority& authority,
             const std::string& name) {
  // A fresh store for each call holds this one authority and none of the system's, so the result
  // depends on the arguments alone. The store takes its own reference to the certificate, and the
  // authority keeps its own.
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, authority.identity().certificate());
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  // The null last argument passes no intermediate certificates, so the leaf has to chain to the
  // authority without help.
  X509_STORE_CTX_init(context, store, leaf.certificate(), nullptr);
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
  X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
  if (name.find_first_not_of("0123456789.:") == std::string::npos) {
    X509_VERIFY_PARAM_set1_ip_asc(parameters, name.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(parameters, name.c_str(), name.size());
  }
  // The call returns 1 for success, 0 for a failed verification and possibly a negative value for
  // an error, so only 1 counts.
  const bool verified = X509_verify_cert(context) == 1;
  // The context refers to the store, so it goes first. The parameters belong to the context and
  // are not freed separately.
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return verified;
}

TEST(CertificatesTest, TheLeafIsTrustedForEveryServiceNameThroughTheAuthorityOnly) {
  const standin::TestAuthority authority("test authority");
  const auto hosts = standin::HostNames::fromBuild();
  const auto leaf = authority.issue(standin::certificateNames(hosts));
  for (const auto& name : hosts.all()) {
    EXPECT_TRUE(trusted(leaf, authority, name)) << name;
  }
  EXPECT_TRUE(trusted(leaf, authority, "127.0.0.1"));
  EXPECT_FALSE(trusted(leaf, authority, "example.com"));
  // Ending in the storage suffix is not enough: a name that is not among the hosts must fail.
  EXPECT_FALSE(trusted(leaf, authority, "other" + hosts.storageSuffix));
  EXPECT_FALSE(trusted(leaf, authority, "10.0.0.1"));

  // The leaf and the name are ones that passed above, so only the change of authority can make
  // this fail.
  const standin::TestAuthority stranger("another authority");
  EXPECT_FALSE(trusted(leaf, stranger, hosts.service));
  // Carries the same names as the leaf, so a refusal comes from its issuer and not from a name
  // mismatch.
  const auto selfSigned = standin::selfSigned(standin::certificateNames(hosts));
  EXPECT_FALSE(trusted(selfSigned, authority, hosts.service));
}

TEST(CertificatesTest, IdentitiesRoundTripThroughPemFiles) {
  fixtures::TempDir folder;
  const standin::TestAuthority authority("test authority");
  // The first list holds DNS names and the second IP addresses; the second may be empty, as for
  // x.test below.
  const auto leaf = authority.issue({{"api.pelorin.test"}, {"127.0.0.1"}});
  const auto certificate = (folder / "leaf.pem").string();
  const auto key = (folder / "leaf.key").string();
  leaf.writePem(certificate, key);
  // The private key must be exactly 0600, readable and writable by its owner alone.
  EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto loaded = standin::TlsIdentity::fromPemFiles(certificate, key);
  EXPECT_EQ(loaded.certificatePem(), leaf.certificatePem());
  EXPECT_TRUE(trusted(loaded, authority, "api.pelorin.test"));

  const auto otherKey = (folder / "other.key").string();
  authority.issue({{"x.test"}, {}}).writePem((folder / "other.pem").string(), otherKey);
  // Both files are well formed, but the key belongs to another certificate, so loading has to
  // compare the pair. In the next line the key file stands in for the certificate and holds none.
  EXPECT_THROW(standin::TlsIdentity::fromPemFiles(certificate, otherKey), standin::StandinError);
  EXPECT_THROW(standin::TlsIdentity::fromPemFiles(key, key), standin::StandinError);
}

} // namespace
