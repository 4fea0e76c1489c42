// The upload's processing: for each photo of the batch, in order, a full-size JPEG rendered with
// the photo's recipe, its digest, the reuse of an earlier upload of the same JPEG, or a ticket, the
// transfer and the confirmation; at the end the destination memory, a new private memory or the
// private library.
//
// Every step that changes the batch saves it before the next step begins (the ticket's save alone
// is written while its transfer goes out), so a run stopped at any moment (a pause, a sign-out, a
// crash) resumes from what the file holds: a pending photo whose bytes were accepted is only
// confirmed, a pending photo not yet transferred is rendered again and must give the same bytes
// (the renderer is deterministic) before its ticket is renewed, and a photo without a pending
// record asks for its ticket again with the same client id.
//
// The render runs on the thread pool with the run's token, so a pause stops it within a band
// instead of letting a second of every core run on for nothing; only one rendered JPEG is held at
// a time. The next photo's render begins while the current photo is confirmed (its JPEG already
// let go), and a run never ends with a render still going. Each transfer has a transport of its own (no cookies, no cache, no credentials, no
// redirects, the transfer timeout of a photo), made for it and dropped after it.

#include "ostrel/base/Error.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/NetworkTransport.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/memories/MemoryAccess.hpp"
#include "pelorin/upload/CloudUpload.hpp"

#include <QPointer>
#include <charconv>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

namespace pelorin {

namespace {

constexpr std::string_view destinationClosed = "这段回忆暂时不能添加照片";
constexpr std::string_view tooLarge = "成片超过 100 MB";
constexpr std::string_view changedRender = "成片已变化，请移除任务后重新上传";
constexpr std::string_view interrupted = "照片传输中断，请重试";

[[noreturn]] void fail(std::string_view message) {
  throw ostrel::OstrelError(std::string(message));
}

template <class Integer> std::string decimal(Integer value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The settings of every upload: a full-size sRGB JPEG at 0.94, nothing of the camera kept.
ostrel::ExportOptions renderSettings() {
  ostrel::ExportOptions options;
  options.format = ostrel::ExportOptions::Format::jpeg;
  options.quality = 0.94;
  options.longEdge.reset();
  options.prefix.clear();
  options.watermark.clear();
  options.displayP3 = false;
  options.cameraInfo = false;
  return options;
}

struct Rendered {
  QByteArray jpeg;
  std::string digest;
};

// Off the GUI thread: the photo's JPEG and its digest.
Rendered renderUpload(const CloudUpload::Encoder& encoder, const ostrel::Photo& photo,
                      const ostrel::CancelToken& token) {
  std::string bytes = encoder ? encoder(photo, token) : renderSettings().encode(photo, token);
  if (bytes.size() > CloudUpload::largestJpeg) {
    fail(tooLarge);
  }
  Rendered rendered;
  rendered.digest = digest(bytes);
  rendered.jpeg = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return rendered;
}

// The render of a photo on the pool, with a stop of its own that the run's token also pulls, so
// that a render begun ahead of its turn can be stopped without stopping the run.
class Rendering {
public:
  Rendering(const CloudUpload::Encoder& encoder, const ostrel::Photo& photo,
            const ostrel::CancelToken& run)
      : photo_(photo.id), forward_(run.stopToken(), [stop = stop_]() mutable {
          stop.request_stop();
        }) {
    result_ = Async::run([encoder, photo, token = ostrel::CancelToken(stop_.get_token())] {
      return renderUpload(encoder, photo, token);
    });
  }

  // A render nobody waits for any more is stopped.
  ~Rendering() { stop_.request_stop(); }
  Rendering(const Rendering&) = delete;
  Rendering& operator=(const Rendering&) = delete;

  const ostrel::Uuid& photo() const { return photo_; }
  QFuture<Rendered> result() { return std::move(result_); }
  // Stops the render and waits until it has ended, whatever it ended with.
  QCoro::Task<> abandon() {
    stop_.request_stop();
    try {
      co_await Async::take(std::move(result_));
    } catch (...) {
    }
  }

private:
  ostrel::Uuid photo_;
  std::stop_source stop_;
  std::stop_callback<std::function<void()>> forward_;
  QFuture<Rendered> result_;
};

// While the current photo is confirmed its JPEG is no longer held and the processors are idle:
// the requests and saves of the confirmation wait on the service and the disk. The next photo's
// render runs meanwhile, so it is ready (or further on) when its turn comes; still at most one
// JPEG is held, since the current one was let go when its transfer ended. Nothing of the render
// is saved, so a stop or a kill meanwhile leaves the file as the confirmation leaves it, and the
// next run renders that photo again. A confirmation that fails stops the render and waits for
// it; its own failure is thrown only when its turn comes, as if it had begun then.
std::unique_ptr<Rendering> renderAhead(const CloudUpload::Encoder& encoder,
                                       const UploadBatch& batch, const ostrel::CancelToken& token) {
  const std::size_t next = batch.ids.size() + 1;
  if (next >= batch.photos.size()) {
    return nullptr;
  }
  return std::make_unique<Rendering>(encoder, batch.photos[next], token);
}

// The transfer as a replacement transfer receives it.
QNetworkRequest networkRequest(const ServiceRequest& request,
                               std::chrono::milliseconds transferTimeout) {
  QNetworkRequest built(request.url);
  for (const auto& [name, value] : request.headers) {
    built.setRawHeader(name, value);
  }
  built.setTransferTimeout(static_cast<int>(transferTimeout.count()));
  return built;
}

} // namespace

QCoro::Task<> CloudUpload::process(UploadBatch batch, ostrel::CancelToken token) {
  checkOwner(token);
  if (batch.destination) {
    setPhase("正在核对回忆");
    const MemoryAccess memories(account_, owner_);
    const bool open = co_await memories.canAppend(batch.destination->id, token);
    if (!open) {
      fail(destinationClosed);
    }
  }
  // The next photo's render, begun while the current photo is confirmed (see `renderAhead`).
  std::unique_ptr<Rendering> ahead;
  std::exception_ptr failure;
  try {
    while (batch.ids.size() < batch.photos.size()) {
      checkOwner(token);
      // A copy: the batch's list may be replaced while the photo is worked on.
      const ostrel::Photo photo = batch.photos[batch.ids.size()];
      const std::string name = uploadName(photo.path);
      if (batch.pending && batch.pending->transferred) {
        setPhase("正在确认 · " + name);
        ahead = renderAhead(encoder_, batch, token);
        co_await complete(batch, photo, name, token);
        continue;
      }

      setPhase("正在显影 · " + std::filesystem::path(photo.path).filename().string());
      std::unique_ptr<Rendering> rendering = std::move(ahead);
      if (!rendering || rendering->photo() != photo.id) {
        if (rendering) {
          co_await rendering->abandon();
        }
        rendering = std::make_unique<Rendering>(encoder_, photo, token);
      }
      Rendered rendered = co_await Async::take(rendering->result(), this);
      rendering.reset();
      checkOwner(token);

      if (!batch.pending) {
        const UploadLink* known = state_->links.find(photo.id.text());
        if (known && known->digest == rendered.digest) {
          const UploadLink link = *known;
          if (co_await reusable(link, token)) {
            batch.ids.push_back(link.photoID);
            batch.clientID = ostrel::Uuid::random().text();
            co_await save(batch, std::nullopt, token);
            continue;
          }
        }
      }

      setPhase("正在上传 · " + name);
      co_await upload(batch, std::move(rendered.jpeg), std::move(rendered.digest), name, token);
      setPhase("正在确认 · " + name);
      ahead = renderAhead(encoder_, batch, token);
      co_await complete(batch, photo, name, token);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A run that fails or stops leaves no render behind it.
  if (ahead) {
    co_await ahead->abandon();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }

  checkOwner(token);
  const std::string count = decimal(batch.ids.size());
  if (batch.destination) {
    setPhase("正在添加照片");
    const MemoryAccess memories(account_, owner_);
    co_await memories.append(batch.ids, batch.destination->id, token);
    co_await save(std::nullopt, std::nullopt, token);
    setPhase("已添加到「" + batch.destination->title + "」");
  } else if (!batch.title.empty()) {
    setPhase("正在创建私人回忆");
    batch.memoryAttempted = true;
    co_await save(batch, std::nullopt, token);
    co_await createMemory(batch, token);
    co_await save(std::nullopt, std::nullopt, token);
    setPhase("已创建私人回忆 · " + count + " 张");
  } else {
    co_await save(std::nullopt, std::nullopt, token);
    setPhase("已存入私人图库 · " + count + " 张");
  }
}

QCoro::Task<> CloudUpload::upload(UploadBatch& batch, QByteArray jpeg, std::string hash,
                                  std::string name, ostrel::CancelToken token) {
  for (bool first = true;; first = false) {
    checkOwner(token);
    std::optional<UploadTicket> ticket;
    if (batch.pending) {
      if (batch.pending->digest != hash) {
        fail(changedRender);
      }
      int refused = 0;
      try {
        ticket = co_await renewTicket(batch, token);
      } catch (const AccountResponseError& error) {
        if (error.status != 409 && (error.status != 400 || !first)) {
          throw;
        }
        refused = error.status;
      }
      if (refused == 409) {
        // The storage already holds the bytes: only the confirmation is left.
        batch.pending->transferred = true;
        co_await save(batch, std::nullopt, token);
        co_return;
      }
      if (refused == 400) {
        // The ticket cannot be renewed: the photo starts over with a new upload.
        batch.pending.reset();
        batch.session.reset();
        batch.clientID = ostrel::Uuid::random().text();
        co_await save(batch, std::nullopt, token);
        continue;
      }
    } else {
      ticket = co_await newTicket(batch, name, jpeg.size(), token);
    }
    checkOwner(token);
    ServiceRequest request = ticket->request(owner_, account_.settings(), jpeg.size());
    batch = ticket->recordedIn(std::move(batch), hash);
    // The ticket's save is written while the bytes go out, and is on disk before anything
    // after the transfer is saved. Its loss costs what a crash during the transfer costs: the
    // photo is sent again, under a ticket asked for with the same client id. No cloud photo
    // exists before a confirmation, and only a ticket the file holds is ever confirmed.
    QCoro::Task<> recording = beginSave(batch, std::nullopt, token);
    int status = 0;
    std::exception_ptr failure;
    try {
      status = co_await put(std::move(request), jpeg, token);
    } catch (...) {
      failure = std::current_exception();
    }
    // A failed save is the run's error even when the transfer failed too: the file needs it.
    co_await std::move(recording);
    if (failure) {
      std::rethrow_exception(failure);
    }
    checkOwner(token);
    if (status == 403 && first) {
      continue;
    }
    if (status >= 200 && status <= 299) {
      batch.pending->transferred = true;
      co_await save(batch, std::nullopt, token);
      co_return;
    }
    throw ostrel::OstrelError("成片上传失败（" + decimal(status) + "）");
  }
}

QCoro::Task<int> CloudUpload::put(ServiceRequest request, QByteArray jpeg,
                                  ostrel::CancelToken token) {
  if (transfer_) {
    QNetworkRequest replaced = networkRequest(request, transferTimeout_);
    co_return co_await (*transfer_)(std::move(replaced), std::move(jpeg));
  }
  const ostrel::Uuid id = ostrel::Uuid::random();
  setTransferID(id);
  setPercent(0);
  const QPointer<CloudUpload> self(this);
  request.body = std::move(jpeg);
  request.token = token;
  request.progress = [self, id](int percent) {
    if (self && self->transferID_ == id && percent > self->percent_.value_or(0)) {
      self->setPercent(percent);
    }
  };
  ServiceSettings settings = account_.settings();
  settings.transferTimeout = transferTimeout_;
  auto transport = std::make_unique<NetworkTransport>(settings);

  int status = 0;
  std::exception_ptr failure;
  try {
    const ServiceResponse response = co_await transport->send(std::move(request));
    status = response.status;
  } catch (const TransportFailure&) {
    failure = std::make_exception_ptr(ostrel::OstrelError(std::string(interrupted)));
  } catch (...) {
    failure = std::current_exception();
  }
  transport.reset();
  if (!self) {
    throw ostrel::Cancelled();
  }
  setTransferID(std::nullopt);
  setPercent(std::nullopt);
  if (failure) {
    std::rethrow_exception(failure);
  }
  co_return status;
}

QCoro::Task<> CloudUpload::complete(UploadBatch& batch, const ostrel::Photo& photo,
                                    std::string name, ostrel::CancelToken token) {
  checkOwner(token);
  std::optional<std::string> revision;
  std::optional<AccountResponseError> missing;
  try {
    revision = co_await confirm(batch, name, token);
  } catch (const AccountResponseError& error) {
    if (error.status != 404) {
      throw;
    }
    missing = error;
  }
  if (missing) {
    // The storage has no bytes for the photo after all: the next run transfers it again.
    if (batch.pending) {
      batch.pending->transferred = false;
      co_await save(batch, std::nullopt, token);
    }
    throw AccountResponseError(404, missing->what());
  }
  const UploadBatch::Pending pending = *batch.pending;
  batch.ids.push_back(pending.photoID);
  batch.pending.reset();
  batch.clientID = ostrel::Uuid::random().text();
  // Made apart from the co_await (the compiler would destroy a temporary made inside it twice).
  std::pair<ostrel::Uuid, UploadLink> link(photo.id,
                                           UploadLink{pending.photoID, revision, pending.digest});
  co_await save(batch, std::move(link), token);
}

} // namespace pelorin
