#pragma once

// The upload queue of one account: owns the account's queue file (UploadState.hpp), publishes
// the queue's state to the upload sheet and runs the processing of the saved batch.
//
// A queue belongs to the user signed in when it was made (`owner`, never changed; empty when
// nobody was). Every operation begins with the owner check: a queue acts only while that same
// user is signed in and not signing out, so a sheet opened while signed out stays unusable after
// a sign-in, and another user needs a new queue object.
//
// A batch is made once (`start`), saved before anything is sent, then processed by `run`, which
// can be stopped at any moment and resumed later, here or after a restart, from the file. A
// damaged file (not decodable, or a batch that is not valid) is neither used nor overwritten
// until the user has it set aside (`archiveDamagedQueue`).
//
// The file is read, encoded, written and flushed on the writer thread shared by every queue of
// the process (UploadQueueFile.hpp), never on the GUI thread; `state` changes only after the
// file operation succeeded. Every save reaches the disk before the processing goes on, but for
// one: a ticket's save is written while its transfer goes out, and is on disk before the
// transfer's success is saved. A transfer's success is on disk before its confirmation, and a
// finished photo before the next photo starts, so a run killed at any moment resumes from the
// step it had reached (UploadProcessing.cpp).
//
// GUI thread only.

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Uuid.hpp"
#include "pelorin/account/ServiceTransport.hpp"
#include "pelorin/kit/ChangeQueue.hpp"
#include "pelorin/upload/UploadState.hpp"
#include "pelorin/upload/UploadTicket.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelorin {

class Account;
class FeedCard;

// What `CloudUpload::start` reads of the memory card the user chose as the destination.
struct DestinationCard {
  std::string id;
  std::string title;
  bool privateFeed = false;
  std::optional<std::string> visibility;
  std::optional<std::string> organizationID;
  // Present for a memory (its photo count), absent for a single photo.
  std::optional<std::int64_t> count;

  static DestinationCard of(const FeedCard& card);
};

class CloudUpload : public QObject {
  Q_OBJECT

public:
  // A replacement for the network transfer of a photo: the PUT request and the JPEG, answering
  // the HTTP status.
  using Transfer = std::function<QCoro::Task<int>(QNetworkRequest, QByteArray)>;
  // The processing of a batch: the queue, a copy of the saved batch and the run's token.
  using Processing = std::function<QCoro::Task<>(CloudUpload&, UploadBatch, ostrel::CancelToken)>;
  // What turns a photo into the JPEG that is uploaded; called off the GUI thread, it stops with
  // ostrel::Cancelled once the token is cancelled.
  using Encoder = std::function<std::string(const ostrel::Photo&, const ostrel::CancelToken&)>;

  // The largest rendered JPEG that is uploaded (100 MiB; exactly this passes).
  static constexpr std::size_t largestJpeg = 104'857'600;

  // Reads nothing from disk: the owner is the user signed in now, the file is named after it in
  // `folder`, and the state is the owner's empty one.
  CloudUpload(Account& account, std::filesystem::path folder,
              std::optional<Transfer> transfer = std::nullopt, QObject* parent = nullptr);
  ~CloudUpload() override;

  Account& account() const { return account_; }
  const std::string& owner() const { return owner_; }
  const std::filesystem::path& file() const { return file_; }
  const std::optional<Transfer>& transfer() const { return transfer_; }
  const std::optional<std::string>& damagedDigest() const { return damagedDigest_; }

  // Published.
  const UploadState& state() const { return *state_; }
  bool running() const { return running_; }
  const std::string& phase() const { return phase_; }
  std::optional<int> percent() const { return percent_; }
  const std::optional<ostrel::Uuid>& transferID() const { return transferID_; }

  // Photos done, plus the share of the one in flight: 1 once its bytes are transferred, else
  // the transfer's percent; 0 without a batch. Counts a save held during a run.
  double transferredCount() const;
  // The owner is signed in, and not signing out.
  bool sameAccount() const;
  // A damaged file may be set aside now.
  bool canArchive() const;

  // Throws Cancelled when `token` is cancelled, else OstrelError "请重新登录原账号" unless the
  // queue may act now.
  void checkOwner(const ostrel::CancelToken& token = {}) const;

  // Reads the queue file into `state`. Does nothing while running. Throws "上传队列与账号不匹配"
  // for another owner's file, "无法读取本机上传记录" for a damaged one (its digest remembered),
  // the file module's error for other read failures.
  QCoro::Task<> restore();
  // Writes the file with `batch` (none removes it) and `link` added, then publishes the state.
  // Throws "无法读取本机上传记录" while damaged, "上传任务无效" for a batch that fails `valid()`
  // or cannot be encoded, the file module's errors. Once past the owner check, a save finishes
  // even when `token` is cancelled meanwhile.
  QCoro::Task<> save(std::optional<UploadBatch> batch,
                     std::optional<std::pair<ostrel::Uuid, UploadLink>> link = std::nullopt,
                     ostrel::CancelToken token = {});
  // `save` in two halves: the checks, thrown at once, and the write, already on its way when
  // the returned task is given; awaiting it waits until the file is on disk. Saves begun one
  // after another reach the disk in that order.
  QCoro::Task<> beginSave(std::optional<UploadBatch> batch,
                          std::optional<std::pair<ostrel::Uuid, UploadLink>> link,
                          const ostrel::CancelToken& token);
  // Moves a damaged file aside as "<name>.<uuid>.bak" and empties the queue (links too).
  QCoro::Task<> archiveDamagedQueue();
  // Validates and saves a new batch of `photos` (stored without capture metadata), for a new
  // memory titled `title` or for the existing memory `destination`. Does not run it.
  QCoro::Task<> start(std::vector<ostrel::Photo> photos, std::string title,
                      std::optional<DestinationCard> destination = std::nullopt);
  // Runs `processing` (none: the upload's own, `process`) over the saved batch until it ends,
  // `token` is cancelled, the account's revision changes or an owner check fails. Returns at once
  // without a batch or while running. Throws the processing's error unchanged.
  QCoro::Task<> run(Processing processing = {}, ostrel::CancelToken token = {});
  // Removes the saved batch, keeping the links. Does nothing while running or without a batch.
  QCoro::Task<> discard();
  // Drops the batch's current photo. Throws "无法跳过当前照片" while running, without a batch
  // or when the batch cannot skip.
  QCoro::Task<> skipCurrent();

  // The service calls of the processing (UploadCalls.cpp). Each checks the owner before its
  // request and again before reading the answer; the service client's errors and a reply that
  // does not decode (ostrel::JsonError) are thrown unchanged.
  //
  // A new ticket for the batch's current photo, uploaded as `name` with `size` bytes: the
  // batch's session goes along when it has one. Not yet checked (`UploadTicket::request`).
  QCoro::Task<UploadTicket> newTicket(const UploadBatch& batch, std::string name,
                                      std::int64_t size, ostrel::CancelToken token = {});
  // A renewed ticket for the batch's pending photo.
  QCoro::Task<UploadTicket> renewTicket(const UploadBatch& batch, ostrel::CancelToken token = {});
  // Confirms the batch's transferred pending photo, uploaded as `name`, and gives the revision
  // it became. Throws "未完成照片传输" without a transferred pending photo or a session (nothing
  // is sent), "未能确认上传结果" unless the answer confirms that photo.
  QCoro::Task<std::optional<std::string>> confirm(const UploadBatch& batch, std::string name,
                                                  ostrel::CancelToken token = {});
  // Makes the batch's new private memory of its finished photos and gives its id; throws
  // "未能确认回忆状态" unless the answer confirms one.
  QCoro::Task<std::string> createMemory(const UploadBatch& batch, ostrel::CancelToken token = {});
  // Whether the cloud photo of `link` can stand for a new upload: false without a request for a
  // link without a revision or with a photo id that is not UUID text, and for a photo the
  // service does not know (404).
  QCoro::Task<bool> reusable(UploadLink link, ostrel::CancelToken token = {});
  // The storage used and allowed: the two reads one after the other, never together.
  QCoro::Task<UploadQuota> quota(ostrel::CancelToken token = {});

  // The processing (UploadProcessing.cpp). Each step begins with the owner check; `token` is
  // the run's.
  //
  // The whole batch, photo by photo: the destination's check, then render, digest, reuse or
  // ticket, transfer and confirmation, each step saved; at the end the photos go to the
  // destination, a new private memory or stay in the private library, and the batch is removed.
  QCoro::Task<> process(UploadBatch batch, ostrel::CancelToken token = {});
  // Obtains a ticket for the current photo (renewing the pending one) and transfers `jpeg`, of
  // digest `hash`, as `name`; returns once the bytes are accepted. At most two attempts: a PUT
  // answered 403, or a renewal answered 400, on the first one starts the second. Throws
  // "成片已变化，请移除任务后重新上传" when the pending photo was begun for other bytes,
  // "成片上传失败（N）" for a PUT answered N outside 2xx.
  QCoro::Task<> upload(UploadBatch& batch, QByteArray jpeg, std::string hash, std::string name,
                       ostrel::CancelToken token = {});
  // Sends the transfer with `jpeg` as its body and gives the answer's status, its body ignored;
  // redirects come back as their status. Throws ostrel::Cancelled for the token, and
  // "照片传输中断，请重试" when no HTTP answer came. Publishes `percent` as it rises.
  QCoro::Task<int> put(ServiceRequest request, QByteArray jpeg, ostrel::CancelToken token = {});
  // Confirms the transferred pending photo `photo`, records its link and moves on to the next
  // photo. A 404 marks the pending photo not transferred, saves, and throws the 404.
  QCoro::Task<> complete(UploadBatch& batch, const ostrel::Photo& photo, std::string name,
                         ostrel::CancelToken token = {});

  // What renders photos; tests set another one.
  void setEncoder(Encoder encoder) { encoder_ = std::move(encoder); }
  // The longest a transfer may go without bytes moving (three minutes); tests shorten it.
  void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout_ = timeout; }

  // For the processing.
  void setPhase(std::string phase);
  void setPercent(std::optional<int> percent);
  void setTransferID(std::optional<ostrel::Uuid> id);

  // The links of the account signed in now, from cloud photo id to local photo id: read and
  // decoded off the GUI thread, empty on any failure, and empty when the signed-in user changed
  // meanwhile. Never throws.
  static QCoro::Task<std::map<std::string, ostrel::Uuid>> localLinks(Account& account,
                                                                     std::filesystem::path folder);

  // Where the names of set-aside files come from; tests choose them.
  void setNameSource(std::function<ostrel::Uuid()> source) { nameSource_ = std::move(source); }

Q_SIGNALS:
  void stateChanged();
  void runningChanged();
  void phaseChanged();
  void percentChanged();

private:
  enum class Field : std::size_t { state, running, phase, percent };

  // Writes the next state on the writer thread and publishes it.
  QCoro::Task<> write(std::optional<UploadBatch> batch,
                      std::vector<std::pair<ostrel::Uuid, UploadLink>> links);
  void publish(std::shared_ptr<const UploadState> state);
  // Hands the retired state to a job about to be queued on the writer thread.
  std::shared_ptr<const UploadState> takeRetired() { return std::move(retired_); }
  void setRunning(bool value);

  Account& account_;
  std::string owner_;
  std::filesystem::path file_;
  std::optional<Transfer> transfer_;
  std::optional<ostrel::Uuid> transferID_;
  std::optional<std::string> damagedDigest_;
  std::shared_ptr<const UploadState> state_;
  // The state `state_` replaced last. A large state takes milliseconds to free, so the writer
  // thread lets go of it: the next job this queue gives that thread carries it and drops it with
  // its other inputs, after its result is on its way; a job of its own would wake the writer once
  // more per save.
  std::shared_ptr<const UploadState> retired_;
  bool running_ = false;
  std::string phase_;
  std::optional<int> percent_;
  // Empty: the upload's own render settings.
  Encoder encoder_;
  std::chrono::milliseconds transferTimeout_ = UploadTicket::transferTimeout;
  // Raised by every restore; an older restore's reading is dropped.
  std::uint64_t restores_ = 0;
  std::function<ostrel::Uuid()> nameSource_;
  ChangeQueue changes_;
};

} // namespace pelorin
