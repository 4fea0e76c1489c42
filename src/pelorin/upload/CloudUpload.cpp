/*
 * Holds the upload queue of the account signed in at construction and keeps it in step with a
 * file. The instance's file jobs run on UploadQueueFile's executor, and publish replaces the state
 * in memory only after a job has answered. start, discard and skipCurrent prepare a batch and go
 * through save; run drives the stored batch under a stop source of its own. A damaged file blocks
 * saving and running until it is archived or a later restore clears the mark. localLinks stands
 * apart and reads the links without an instance.
 */
#include "pelorin/upload/CloudUpload.hpp"

#include "ostrel/base/Files.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/ServiceId.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/upload/UploadQueueFile.hpp"

#include <QPointer>
#include <array>
#include <stop_token>
#include <unordered_set>

namespace pelorin {

namespace {

constexpr std::string_view notOwner = "请重新登录原账号";
constexpr std::string_view foreignQueue = "上传队列与账号不匹配";
constexpr std::string_view damagedQueue = "无法读取本机上传记录";
constexpr std::string_view changedRecord = "上传记录已变化，请重新打开窗口";
constexpr std::string_view noPhotos = "请选择要上传的照片";
constexpr std::string_view notPrivateMemory = "请选择私人回忆";
constexpr std::string_view tooManyPhotos = "一次最多添加 1,000 张照片";
constexpr std::string_view cannotSkip = "无法跳过当前照片";

[[noreturn]] void fail(std::string_view message) {
  throw ostrel::OstrelError(std::string(message));
}

std::shared_ptr<const UploadState> emptyState(const std::string& owner) {
  auto state = std::make_shared<UploadState>();
  state->owner = owner;
  return state;
}

// Empty while nobody is signed in; sameAccount treats an empty owner as no match.
std::string userOf(const Account& account) {
  return account.credentials() ? account.credentials()->user.id : std::string();
}

} // namespace

DestinationCard DestinationCard::of(const FeedCard& card) {
  return DestinationCard{card.id(),         card.title(),          card.privateFeed(),
                         card.visibility(), card.organizationID(), card.count()};
}

// owner_ is fixed here and must be initialised before file_ and state_, which derive from it. A
// later sign-in as another user makes sameAccount fail; it does not switch the queue.
CloudUpload::CloudUpload(Account& account, std::filesystem::path folder,
                         std::optional<Transfer> transfer, QObject* parent)
    : QObject(parent), account_(account), owner_(userOf(account)), file_(queueFile(folder, owner_)),
      transfer_(std::move(transfer)), state_(emptyState(owner_)),
      nameSource_(&ostrel::Uuid::random), changes_(*this, [this](std::size_t field) {
        // Indexed by the number given to mark, so the order must match the Field values.
        static constexpr std::array changeSignals{
            &CloudUpload::stateChanged, &CloudUpload::runningChanged, &CloudUpload::phaseChanged,
            &CloudUpload::percentChanged};
        (this->*changeSignals[field])();
      }) {}

CloudUpload::~CloudUpload() = default;

// MARK: Derived values

double CloudUpload::transferredCount() const {
  const std::optional<UploadBatch>& batch = state_->batch;
  if (!batch) {
    return 0;
  }
  double inFlight = 0;
  // Three finished ids and 40 percent give 3.4; a pending photo already transferred counts as a
  // whole one whatever the percentage, giving 4.
  if (batch->pending && batch->pending->transferred) {
    inFlight = 1;
  } else if (percent_) {
    inFlight = *percent_ / 100.0;
  }
  return static_cast<double>(batch->ids.size()) + inFlight;
}

bool CloudUpload::sameAccount() const {
  return !account_.signingOut() && account_.credentials() &&
         account_.credentials()->user.id == owner_ && !owner_.empty();
}

bool CloudUpload::canArchive() const {
  return damagedDigest_ && sameAccount() && !running_;
}

void CloudUpload::checkOwner(const ostrel::CancelToken& token) const {
  // The token comes first, so a cancelled caller learns of the cancellation rather than being
  // asked to sign in.
  token.check();
  if (!sameAccount()) {
    fail(notOwner);
  }
}

// MARK: Published fields

void CloudUpload::publish(std::shared_ptr<const UploadState> state) {
  // The replaced state is parked in retired_ instead of being dropped here, and the next file job
  // carries it away in its capture.
  std::shared_ptr<const UploadState> previous = std::exchange(state_, std::move(state));
  changes_.mark(static_cast<std::size_t>(Field::state));
  if (retired_) {
    // Two states replaced without a file job between them: the older goes on a job of its own.
    UploadQueueFile::executor().post([older = takeRetired()]() mutable noexcept { older.reset(); });
  }
  retired_ = std::move(previous);
}

void CloudUpload::setRunning(bool value) {
  running_ = value;
  changes_.mark(static_cast<std::size_t>(Field::running));
}

void CloudUpload::setPhase(std::string phase) {
  phase_ = std::move(phase);
  changes_.mark(static_cast<std::size_t>(Field::phase));
}

void CloudUpload::setPercent(std::optional<int> percent) {
  percent_ = percent;
  changes_.mark(static_cast<std::size_t>(Field::percent));
}

void CloudUpload::setTransferID(std::optional<ostrel::Uuid> id) {
  transferID_ = id;
}

// MARK: The file

QCoro::Task<> CloudUpload::restore() {
  checkOwner();
  if (running_) {
    co_return;
  }
  // Forgets earlier damage, so a file that reads well this time unblocks saving and running.
  damagedDigest_.reset();
  // If restore 5 starts while 4 waits, the answer to 4 finds restores_ at 5 and is dropped without
  // an error.
  const std::uint64_t restore = ++restores_;
  // The body does not use retired; capturing it is what hands the old state to the job.
  auto reading =
      UploadQueueFile::executor().submit([file = file_, owner = owner_, retired = takeRetired()] {
        return UploadQueueFile::read(file, owner);
      });
  UploadQueueFile::ReadResult result = co_await Async::take(std::move(reading), this);
  // A newer restore, or a run that began meanwhile, decides what the state is.
  if (restore != restores_ || running_) {
    co_return;
  }
  if (std::holds_alternative<UploadQueueFile::Missing>(result)) {
    publish(emptyState(owner_));
  } else if (std::holds_alternative<UploadQueueFile::Foreign>(result)) {
    // The state in memory stays as it was when the file belongs to another owner.
    fail(foreignQueue);
  } else if (auto* damaged = std::get_if<UploadQueueFile::Damaged>(&result)) {
    // Stored before the throw, because save and run refuse while it is set and canArchive requires
    // it.
    damagedDigest_ = std::move(damaged->digest);
    fail(damagedQueue);
  } else {
    publish(std::make_shared<const UploadState>(std::move(std::get<UploadState>(result))));
  }
}

QCoro::Task<> CloudUpload::write(std::optional<UploadBatch> batch,
                                 std::vector<std::pair<ostrel::Uuid, UploadLink>> links) {
  // The job works from a snapshot of the shared state. If it throws, publish is not reached and
  // state_ stays as it was.
  auto writing = UploadQueueFile::executor().submit(
      [file = file_, base = state_, batch = std::move(batch), links = std::move(links),
       retired = takeRetired()]() mutable {
        return UploadQueueFile::write(file, std::move(base), std::move(batch), std::move(links));
      });
  std::shared_ptr<const UploadState> written = co_await Async::take(std::move(writing), this);
  publish(std::move(written));
}

QCoro::Task<> CloudUpload::save(std::optional<UploadBatch> batch,
                                std::optional<std::pair<ostrel::Uuid, UploadLink>> link,
                                ostrel::CancelToken token) {
  co_await beginSave(std::move(batch), std::move(link), token);
}

// A plain function, not a coroutine: its checks throw at the call itself, before a job is queued,
// and the token reference has to last only that long.
QCoro::Task<> CloudUpload::beginSave(std::optional<UploadBatch> batch,
                                     std::optional<std::pair<ostrel::Uuid, UploadLink>> link,
                                     const ostrel::CancelToken& token) {
  checkOwner(token);
  if (damagedDigest_) {
    fail(damagedQueue);
  }
  std::vector<std::pair<ostrel::Uuid, UploadLink>> links;
  if (link) {
    links.push_back(std::move(*link));
  }
  return write(std::move(batch), std::move(links));
}

QCoro::Task<> CloudUpload::archiveDamagedQueue() {
  checkOwner();
  if (!canArchive()) {
    fail(changedRecord);
  }
  auto moving = UploadQueueFile::executor().submit(
      [file = file_, expected = *damagedDigest_, name = nameSource_(), retired = takeRetired()] {
        UploadQueueFile::archive(file, expected, name);
      });
  co_await Async::take(std::move(moving), this);
  // Cleared only after the move has succeeded, so a failed archive leaves the queue blocked and
  // can be tried again.
  damagedDigest_.reset();
  publish(emptyState(owner_));
}

// MARK: Batches

QCoro::Task<> CloudUpload::start(std::vector<ostrel::Photo> photos, std::string title,
                                 std::optional<DestinationCard> destination) {
  // Reading first lets the test below see a batch already stored in the file, which is then
  // refused rather than overwritten.
  co_await restore();
  if (state_->batch || running_ || photos.empty()) {
    fail(noPhotos);
  }
  for (ostrel::Photo& photo : photos) {
    photo.capture.reset();
  }
  UploadBatch batch;
  batch.photos = UploadPhotos(std::move(photos));
  // One repeated photo rejects the whole batch; nothing has been saved yet.
  if (!batch.photos.distinct()) {
    fail(noPhotos);
  }
  batch.title = ostrel::Text::trimmed(title);
  batch.clientID = ostrel::Uuid::random().text();
  if (destination) {
    // A destination goes with an empty title only. A title of mere spaces passes, since it was
    // trimmed above.
    const bool privateMemory = destination->privateFeed && destination->visibility == "PRIVATE" &&
                               !destination->organizationID && destination->count &&
                               batch.title.empty() && validServiceId(destination->id);
    if (!privateMemory) {
      fail(notPrivateMemory);
    }
    // Exactly destinationLimit photos still pass, and a batch without a destination is not held to
    // this limit.
    if (batch.photos.size() > UploadBatch::destinationLimit) {
      fail(tooManyPhotos);
    }
    batch.destination = UploadBatch::Destination{destination->id, destination->title};
  }
  co_await save(std::move(batch));
}

QCoro::Task<> CloudUpload::discard() {
  // Having nothing to discard is no error, whereas skipCurrent throws when it cannot act.
  if (running_ || !state_->batch) {
    co_return;
  }
  co_await save(std::nullopt);
}

QCoro::Task<> CloudUpload::skipCurrent() {
  // current() is dereferenced below without a test, so canSkip must be true only when there is a
  // current photo.
  if (running_ || !state_->batch || !state_->batch->canSkip()) {
    fail(cannotSkip);
  }
  // state_ is shared and const, so the change is made on a copy and shows only once the save has
  // published it.
  UploadBatch batch = *state_->batch;
  batch.photos = batch.photos.without(*batch.current());
  batch.clientID = ostrel::Uuid::random().text();
  batch.pending.reset();
  co_await save(std::move(batch));
}

// MARK: Running

QCoro::Task<> CloudUpload::run(Processing processing, ostrel::CancelToken token) {
  checkOwner(token);
  if (damagedDigest_) {
    fail(damagedQueue);
  }
  if (!state_->batch || running_) {
    co_return;
  }
  // No wait lies between the test above and this line, so a second call on the same thread finds
  // running_ set and returns.
  setRunning(true);

  // The run stops on the caller's token, and on any change of the account's revision (every
  // sign-out and expiry) after it began.
  std::stop_source stop;
  // If the token is already stopped, the callback fires right here, before any processing starts.
  const std::stop_callback forward(token.stopToken(), [&stop] { stop.request_stop(); });
  // The lambda refers to the local stop source. Having this object as context ends the connection
  // if the object is destroyed during the run.
  const QMetaObject::Connection revision =
      connect(&account_, &Account::revisionChanged, this,
              [&stop, &account = account_, began = account_.revision()] {
                if (account.revision() != began) {
                  stop.request_stop();
                }
              });
  const QPointer<CloudUpload> self(this);

  // The failure is held back so that the connection and running_ are cleared on success and
  // failure alike before the caller sees it.
  std::exception_ptr failure;
  try {
    UploadBatch batch = *state_->batch;
    const ostrel::CancelToken runToken(stop.get_token());
    if (processing) {
      co_await processing(*this, std::move(batch), runToken);
    } else {
      co_await process(std::move(batch), runToken);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The object may be gone after the wait; then no member may be touched, and the caller gets
  // Cancelled even in place of another failure.
  if (!self) {
    throw ostrel::Cancelled();
  }
  disconnect(revision);
  setRunning(false);
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// MARK: Links for the timeline

namespace {

// The links of `owner`'s file, from cloud photo id to local photo id, visited in document
// order; empty for a missing, unreadable, undecodable or foreign file.
std::map<std::string, ostrel::Uuid> readLinks(const std::filesystem::path& file,
                                              const std::string& owner) {
  std::map<std::string, ostrel::Uuid> links;
  try {
    const std::string bytes = ostrel::Files::readBounded(file, UploadQueueFile::sizeLimit);
    const ostrel::JsonDocument document(bytes);
    UploadState state;
    // The whole state is decoded before any link is taken, so a damaged part elsewhere in the file
    // also yields an empty map.
    read(document.root(), state);
    if (state.owner != owner) {
      return {};
    }
    std::unordered_set<std::string_view> visited;
    document.root().asObject().requireObject("links").forEach(
        [&](std::string_view key, ostrel::JsonValue value) {
          // A repeated key counts once, as the codec reads it.
          if (!visited.insert(key).second) {
            return;
          }
          std::string photoID = value.asObject().requireString("photoID");
          if (const std::optional<ostrel::Uuid> local = ostrel::Uuid::parse(key)) {
            // The last key visited decides: if A and then B name photo p1, p1 leads to B, and a
            // later key that is not a UUID removes p1 again.
            links.insert_or_assign(std::move(photoID), *local);
          } else {
            links.erase(photoID);
          }
        });
  } catch (...) {
    return {};
  }
  return links;
}

} // namespace

QCoro::Task<std::map<std::string, ostrel::Uuid>>
CloudUpload::localLinks(Account& account, std::filesystem::path folder) {
  const QPointer<Account> guard(&account);
  const std::string owner = userOf(account);
  if (owner.empty()) {
    co_return {};
  }
  std::map<std::string, ostrel::Uuid> links;
  try {
    auto reading =
        Async::run([file = queueFile(folder, owner), owner] { return readLinks(file, owner); });
    links = co_await Async::take(std::move(reading), guard.data());
  } catch (...) {
    co_return {};
  }
  // The user may have signed out or changed during the wait, and the links read for the former
  // owner must not reach the new one.
  if (!guard || userOf(*guard) != owner) {
    co_return {};
  }
  co_return links;
}

} // namespace pelorin
