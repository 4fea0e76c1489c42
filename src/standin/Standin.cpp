#include "standin/Standin.hpp"

#include "standin/api/AuthApi.hpp"
#include "standin/api/ImageHost.hpp"
#include "standin/api/MemoryApi.hpp"
#include "standin/api/MemoryShareApi.hpp"
#include "standin/api/MemoryAppendApi.hpp"
#include "standin/api/MemoryCreateApi.hpp"
#include "standin/api/NotificationApi.hpp"
#include "standin/api/OrganizationApi.hpp"
#include "standin/api/PhotoActionApi.hpp"
#include "standin/api/PhotoListApi.hpp"
#include "standin/api/PictureApi.hpp"
#include "standin/api/ReviewApi.hpp"
#include "standin/api/SquareApi.hpp"
#include "standin/api/TimelineApi.hpp"
#include "standin/api/UploadApi.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/http/HttpsServer.hpp"
#include "standin/seed/SquareSeed.hpp"

namespace standin {

namespace {

// Returns its argument so that the check can sit in the initializer list: a throw from validate
// ends construction before config_ or any later member exists.
const Config& validated(const Config& config) {
  validate(config);
  return config;
}

Millis millisOf(std::chrono::seconds duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

} // namespace

CertificateNames certificateNames(const HostNames& hosts) {
  return {hosts.all(), {"127.0.0.1", "::1"}};
}

// Members initialize in their declared order, and later ones read earlier ones: identity_ needs
// authority_, and storage_ needs store_. With a configured identity no authority is made, so
// authority() returns null. The handlers given to service_ capture this, so the object must stay
// at its address.
Standin::Standin(Config config)
    : config_(validated(config)),
      authority_(config_.identity
                     ? std::nullopt
                     : std::optional<TestAuthority>(std::in_place, "Pelorin stand-in test CA " +
                                                                       hex(randomBytes(4)))),
      identity_(config_.identity ? *config_.identity
                                 : authority_->issue(certificateNames(config_.hosts))),
      untrusted_(selfSigned(certificateNames(config_.hosts))),
      store_(config_.dataFolder, config_.clock),
      accounts_(store_, config_.kdf, millisOf(config_.tokenLifetime)), router_(accounts_),
      media_(config_.hosts),
      storage_(store_, config_.hosts.storageHost(), millisOf(config_.presignLifetime)),
      service_(Service::Parts{
          config_.hosts, accounts_, journal_, hostile_, stop_, router_,
          // An image host also takes the PUTs of upload addresses placed on it.
          [this](const Request& request) {
            return request.method == "PUT" ? storage_.serve(request)
                                           : serveImage(store_, request);
          },
          [this](const Request& request) { return storage_.serve(request); }, config_.clock}) {
  addAuthRoutes(router_, accounts_);
  addNotificationRoutes(router_, store_);
  addOrganizationRoutes(router_, store_);
  addPictureRoutes(router_, store_);
  addSquareRoutes(router_, store_, media_);
  addMemoryRoutes(router_, store_, media_);
  addMemoryAppendRoutes(router_, store_, config_.appendingUnsupported);
  addMemoryCreateRoutes(router_, store_, media_);
  addPhotoListRoutes(router_, store_, media_);
  addTimelineRoutes(router_, store_, media_);
  addReviewRoutes(router_, store_);
  addPhotoActionRoutes(router_, store_);
  addMemoryShareRoutes(router_, store_, config_.hosts, config_.kdf);
  // With uploadsOnImageHost the first host is image1 instead of the storage host; such PUTs still
  // reach storage_ through the image handler above. The second host is image2, or nothing when no
  // fallback is configured.
  addUploadRoutes(router_, store_, storage_,
                  {config_.uploadsOnImageHost ? config_.hosts.image1 : config_.hosts.storageHost(),
                   config_.uploadFallbackAddress ? std::optional(config_.hosts.image2)
                                                 : std::nullopt});
}

// Halts serving while the store, router and service are all still alive.
Standin::~Standin() {
  stop();
}

// A later start reuses the server made by the first. port_ takes the port the server reports, and
// keeps its old value if the start throws.
void Standin::start() {
  if (!server_) {
    server_ =
        std::make_unique<HttpsServer>(identity_, untrusted_, service_, stop_, config_.threads);
  }
  port_ = server_->start(config_.listenAddress, config_.port);
}

void Standin::stop() {
  if (server_) {
    server_->stop();
  }
}

bool Standin::running() const {
  return server_ && server_->running();
}

// The qualifier is needed because the member's own name hides the free function.
DemoCredentials Standin::seedDemo(const std::string& password) {
  return standin::seedDemo(store_, accounts_, password);
}

void Standin::seedSquare(int count) {
  // Nobody signs in as these two: their passwords are random.
  const std::string password = base64url(randomBytes(24));
  // One user has a name and the other has none, so the seeded square holds both kinds of author.
  const User named = accounts_.createUser("square-named@pelorin.test", "林晓光", password);
  const User anonymous = accounts_.createUser("square-anonymous@pelorin.test", std::nullopt,
                                              password);
  standin::seedSquare(store_, named.id, anonymous.id, count);
}

} // namespace standin
