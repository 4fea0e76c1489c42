#include "standin/http/HttpsServer.hpp"

#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"
#include "standin/base/Json.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <httplib.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

namespace {

// Above the largest photo an upload may carry (104,857,600 bytes) and its headers.
constexpr std::size_t maxRequestBody = 128u << 20;
constexpr std::size_t chunk = 64 * 1024;

// Headers cpp-httplib adds to a request for its own handlers; not part of what was sent.
bool addedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

Request requestFrom(const httplib::Request& from) {
  Request request;
  request.method = from.method;
  request.host = asciiLower(from.get_header_value("Host"));
  request.target = from.target;
  const auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) {
    request.query = request.target.substr(question + 1);
  }
  for (const auto& [name, value] : from.headers) {
    if (!addedByServer(name)) {
      request.headers.push_back({name, value});
    }
  }
  request.body = from.body;
  request.clientAddress = from.remote_addr;
  if (from.ssl) {
    if (const char* name = SSL_get_servername(from.ssl, TLSEXT_NAMETYPE_host_name)) {
      request.serverName = asciiLower(name);
    }
    request.resumedSession = SSL_session_reused(from.ssl) == 1;
  }
  return request;
}

// Notes on the journal entry of an answer sent piece by piece.
class DeliveryNotes {
public:
  DeliveryNotes(Service& service, std::uint64_t sequence)
      : service_(service), sequence_(sequence) {}

  void note(BodyDelivery delivery, std::size_t sent) const {
    service_.delivered(sequence_, delivery, sent);
  }
  // Writes `size` bytes at `data` and notes how far the body (of `total` bytes) has come. The
  // note goes first: once the last byte is on the wire the client may look at the journal
  // before this thread runs again, so it must already say what was sent. A failed write
  // corrects it.
  bool write(httplib::DataSink& sink, const char* data, std::size_t size, std::size_t offset,
             std::size_t total) const {
    note(offset + size == total ? BodyDelivery::Complete : BodyDelivery::Sending, offset + size);
    if (!sink.write(data, size)) {
      note(BodyDelivery::Closed, offset);
      return false;
    }
    return true;
  }

private:
  Service& service_;
  std::uint64_t sequence_;
};

void sendCut(httplib::Response& to, const Reply& reply, const DeliveryNotes& notes) {
  auto body = std::make_shared<std::string>(reply.body);
  to.set_content_provider(body->size(), reply.contentType,
                          [body, notes](std::size_t, std::size_t, httplib::DataSink& sink) {
                            const std::size_t half = body->size() / 2;
                            if (sink.write(body->data(), half)) {
                              notes.note(BodyDelivery::Cut, half);
                            } else {
                              notes.note(BodyDelivery::Closed, 0);
                            }
                            return false; // drops the connection with the length unfulfilled
                          });
}

// `reply.hugeBytes` of JSON-looking filler, with its length announced or, `chunked`, in chunks
// whose total is never announced.
void sendHuge(httplib::Response& to, const Reply& reply, bool chunked, StopSignal& stop,
              const DeliveryNotes& notes) {
  auto filler = std::make_shared<std::string>(chunk, 'x');
  std::memcpy(filler->data(), "{\"filler\":\"", 11);
  const std::size_t total = reply.hugeBytes;
  const auto piece = [filler, &stop, notes, total](std::size_t offset, std::size_t length,
                                                   httplib::DataSink& sink) {
    if (stop.stopped()) {
      notes.note(BodyDelivery::Stopped, offset);
      return false;
    }
    const std::size_t count = std::min({length, chunk - 11, total - offset});
    const char* data = filler->data() + (offset == 0 ? 0 : 11);
    return notes.write(sink, data, count, offset, total);
  };
  if (!chunked) {
    to.set_content_provider(total, reply.contentType, piece);
    return;
  }
  to.set_chunked_content_provider(
      reply.contentType, [piece, total](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        return piece(offset, total - offset, sink);
      });
}

// The body one byte at a time, `interval` apart; the first byte goes at once.
void sendTrickle(httplib::Response& to, const Reply& reply, StopSignal& stop,
                 const DeliveryNotes& notes) {
  auto body = std::make_shared<std::string>(reply.body);
  const auto interval = reply.trickleInterval;
  to.set_content_provider(
      body->size(), reply.contentType,
      [body, interval, &stop, notes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0 && stop.waitFor(interval)) {
          notes.note(BodyDelivery::Stopped, offset);
          return false;
        }
        return notes.write(sink, body->data() + offset, 1, offset, body->size());
      });
}

// The errno of binding `address:port`, found by trying it once more on a plain socket.
int bindError(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return EADDRNOTAVAIL;
  }
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const int result = ::bind(fd, found->ai_addr, found->ai_addrlen);
  const int error = result == 0 ? 0 : errno;
  ::close(fd);
  freeaddrinfo(found);
  return error;
}

[[noreturn]] void failToBind(const std::string& address, int port) {
  const int error = bindError(address, port);
  const std::string where = address + ":" + std::to_string(port);
  if (error == EACCES && port < 1024) {
    throw StandinError("cannot listen on " + where + ": port " + std::to_string(port) +
                       " needs root or the loopback sandbox");
  }
  if (error == EADDRINUSE) {
    throw StandinError("cannot listen on " + where + ": the port is in use");
  }
  throw StandinError("cannot listen on " + where + ": " +
                     (error ? std::strerror(error) : "the server refused"));
}

bool useIdentity(SSL_CTX& context, const TlsIdentity& identity) {
  return SSL_CTX_use_certificate(&context, identity.certificate()) == 1 &&
         SSL_CTX_use_PrivateKey(&context, identity.key()) == 1 &&
         SSL_CTX_check_private_key(&context) == 1 &&
         SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION) == 1;
}

} // namespace

struct HttpsServer::Impl {
  Impl(TlsIdentity identity, TlsIdentity untrustedIdentity, Service& service, StopSignal& stop,
       int threads)
      : service(service), stop(stop), server([this, identity](SSL_CTX& context) {
          SSL_CTX_set_client_hello_cb(&context, &Impl::onClientHello, this);
          return useIdentity(context, identity);
        }) {
    untrusted = SSL_CTX_new(TLS_server_method());
    if (!untrusted || !useIdentity(*untrusted, untrustedIdentity) || !server.is_valid()) {
      throw StandinError("cannot set up TLS with the stand-in's identity");
    }
    server.new_task_queue = [threads] {
      return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    // No SO_REUSEPORT: a second server on the same port must fail, not share it.
    server.set_socket_options([](socket_t socket) {
      const int yes = 1;
      ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A client may keep one connection for as long as it likes, idle for a second at most.
    server.set_keep_alive_max_count(1'000'000);
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(5, 0);
    server.set_payload_max_length(maxRequestBody);
    server.set_tcp_nodelay(true);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
          response.status = 500;
          response.set_content(errorJson("服务内部错误"), "application/json");
        });
    const auto handler = [this](const httplib::Request& from, httplib::Response& to) {
      Reply reply = this->service.handle(requestFrom(from));
      if (from.method == "HEAD") {
        // A HEAD answer has headers only.
        reply.body.clear();
        reply.contentType.clear();
        reply.delivery = Delivery::Whole;
      }
      send(to, reply);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    // A PUT's body is read here, piece by piece, so that a hostile rule can slow its reading.
    server.Put(".*", [this, handler](const httplib::Request& from, httplib::Response& to,
                                     const httplib::ContentReader& content) {
      const std::string_view target(from.target);
      const auto pause = this->service.bodyPause(
          from.method, asciiLower(from.get_header_value("Host")),
          target.substr(0, target.find('?')));
      httplib::Request whole = from;
      const bool read = content([&](const char* data, std::size_t length) {
        whole.body.append(data, length);
        return !pause || !this->stop.waitFor(*pause);
      });
      // A body cut short (the client went away, or the stop) is never handled.
      if (!read) {
        to.status = 400;
        return;
      }
      handler(whole, to);
    });
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
  }

  ~Impl() { SSL_CTX_free(untrusted); }

  // Decided before the handshake looks at a session the client offers: a server showing another
  // certificate holds other keys, so it never resumes a session of this one.
  static int onClientHello(SSL* ssl, int*, void* argument) {
    auto* self = static_cast<Impl*>(argument);
    // A second hello of the same handshake (after a retry request) was decided with the first.
    if (SSL_get_SSL_CTX(ssl) == self->untrusted) {
      return SSL_CLIENT_HELLO_SUCCESS;
    }
    if (self->service.untrustedHandshake(asciiLower(serverNameOf(ssl)))) {
      SSL_set_SSL_CTX(ssl, self->untrusted);
      SSL_set_options(ssl, SSL_OP_NO_TICKET);
      static constexpr unsigned char context[] = "untrusted";
      SSL_set_session_id_context(ssl, context, sizeof context - 1);
    }
    return SSL_CLIENT_HELLO_SUCCESS;
  }

  // The host name of the hello's server name extension; empty without one.
  static std::string serverNameOf(SSL* ssl) {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &data, &length) != 1 ||
        length < 5 || data[2] != TLSEXT_NAMETYPE_host_name) {
      return {};
    }
    const std::size_t name = (std::size_t{data[3]} << 8) | data[4];
    return name > length - 5 ? std::string()
                             : std::string(reinterpret_cast<const char*>(data + 5), name);
  }

  void send(httplib::Response& to, const Reply& reply) {
    to.status = reply.status;
    for (const auto& header : reply.headers) {
      to.set_header(header.name, header.value);
    }
    const DeliveryNotes notes(service, reply.journalSequence);
    switch (reply.delivery) {
    case Delivery::CutMidway:
      sendCut(to, reply, notes);
      return;
    case Delivery::Huge:
    case Delivery::HugeChunked:
      sendHuge(to, reply, reply.delivery == Delivery::HugeChunked, stop, notes);
      return;
    case Delivery::Trickle:
      if (!reply.body.empty()) {
        sendTrickle(to, reply, stop, notes);
        return;
      }
      notes.note(BodyDelivery::Complete, 0);
      break;
    case Delivery::Whole:
      break;
    }
    if (!reply.body.empty() || !reply.contentType.empty()) {
      to.set_content(reply.body, reply.contentType);
    }
  }

  Service& service;
  StopSignal& stop;
  httplib::SSLServer server;
  SSL_CTX* untrusted = nullptr;
};

HttpsServer::HttpsServer(TlsIdentity identity, TlsIdentity untrusted, Service& service,
                         StopSignal& stop, int threads)
    : impl_(std::make_unique<Impl>(std::move(identity), std::move(untrusted), service, stop,
                                   threads)) {}

HttpsServer::~HttpsServer() {
  stop();
}

int HttpsServer::start(const std::string& address, int port) {
  if (running()) {
    throw StandinError("the stand-in is already running");
  }
  impl_->stop.reset();
  int bound = port;
  if (port == 0) {
    bound = impl_->server.bind_to_any_port(address);
    if (bound <= 0) {
      failToBind(address, 0);
    }
  } else if (!impl_->server.bind_to_port(address, port)) {
    failToBind(address, port);
  }
  // The server only takes a stop once its loop runs: wait for that, so that a stop right after
  // the start (a test that ends at once) does not leave the loop listening for ever.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    impl_->server.listen_after_bind();
    ended->store(true);
  });
  while (!impl_->server.is_running() && !ended->load()) {
    std::this_thread::yield();
  }
  return bound;
}

void HttpsServer::stop() {
  if (!running()) {
    return;
  }
  impl_->stop.stop();
  impl_->server.stop();
  thread_.join();
}

} // namespace standin
