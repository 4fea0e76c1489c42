// SHA-256 through OpenSSL's EVP interface. libcrypto is opened on the first digest rather than
// linked: only the file audit hashes with it, and loading it costs every start of the program.

#include "ostrel/base/Sha256.hpp"

#include "imaging/system/SharedLibrary.hpp"

#include <openssl/evp.h>
#include <stdexcept>

namespace ostrel {

namespace {

static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto's file name assumes OpenSSL 3");

// The types come from OpenSSL's own declarations through `decltype`, which checks the calls
// without needing the symbols at link time.
struct Evp {
  decltype(&::EVP_MD_CTX_new) newContext = nullptr;
  decltype(&::EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&::EVP_sha256) sha256 = nullptr;
  decltype(&::EVP_DigestInit_ex) init = nullptr;
  decltype(&::EVP_DigestUpdate) update = nullptr;
  decltype(&::EVP_DigestFinal_ex) finish = nullptr;
};

// The functions; throws when libcrypto or one of them is missing.
const Evp& evp() {
  // Static, so the library object outlives this call and the function pointers are looked up just
  // once.
  static imaging::SharedLibrary library("libcrypto.so.3");
  static const Evp functions = [] {
    Evp found;
    library.find(found.newContext, "EVP_MD_CTX_new");
    library.find(found.freeContext, "EVP_MD_CTX_free");
    library.find(found.sha256, "EVP_sha256");
    library.find(found.init, "EVP_DigestInit_ex");
    library.find(found.update, "EVP_DigestUpdate");
    library.find(found.finish, "EVP_DigestFinal_ex");
    return found;
  }();
  // Tested on every call, so a failed load throws each time and not only on the first.
  if (!library.failure().empty()) {
    throw std::runtime_error("SHA-256 is not available: " + library.failure());
  }
  return functions;
}

} // namespace

// Owns the digest context. If `evp()` throws while one is being made, the destructor does not run.
struct Sha256::Context {
  EVP_MD_CTX* digest = evp().newContext();
  ~Context() { evp().freeContext(digest); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // OpenSSL reports success as 1. `context_` is already built here, so throwing still frees it.
  if (!context_->digest || evp().init(context_->digest, evp().sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

// Defined here because `unique_ptr` needs the complete `Context` to delete it.
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> bytes) {
  // An empty span may have a null pointer, so it is skipped without calling OpenSSL.
  if (!bytes.empty() && evp().update(context_->digest, bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

std::string Sha256::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (evp().finish(context_->digest, digest, &length) != 1) {
    throw std::runtime_error("SHA-256 final failed");
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 gives 10, "a", then 7, "7", so 32 bytes become 64 digits.
    text.push_back(digits[digest[i] >> 4]);
    text.push_back(digits[digest[i] & 15]);
  }
  return text;
}

std::string Sha256::of(std::span<const std::byte> bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

} // namespace ostrel
