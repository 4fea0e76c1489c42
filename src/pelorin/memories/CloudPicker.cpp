/*
 * Loads the private feed in steps, keeps the picks and passes them to the save action. start() and
 * loadMore() launch a load keyed by page_, which reports to loaded() or failedToLoad(); save()
 * launches a coroutine that emits saved or stores the failure. loading_ and transferring_ decide
 * what is allowed meanwhile, and changed is emitted after the fields are set, so listeners read
 * the new state.
 */
#include "pelorin/memories/CloudPicker.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/TaskHandle.hpp"

#include <QPointer>
#include <algorithm>

namespace pelorin {

namespace {

constexpr std::string_view privateVisibility = "PRIVATE";

} // namespace

// selected_ is filled from the member selection_, not from the parameter, which has been moved
// from by then. This relies on selection_ being declared before selected_.
CloudPicker::CloudPicker(Account& account, std::optional<Excluded> excluded, Save save,
                         std::vector<std::string> selection, QObject* parent)
    : QObject(parent), account_(account), excluded_(std::move(excluded)), save_(std::move(save)),
      selection_(std::move(selection)), selected_(selection_.begin(), selection_.end()),
      load_([this](Feed feed) { loaded(std::move(feed)); },
            [this](std::exception_ptr failure) { failedToLoad(failure); }) {}

CloudPicker::~CloudPicker() {
  if (operation_) {
    operation_->cancel();
  }
}

Feed CloudPicker::privateFeed() {
  Feed feed;
  feed.visibility = std::string(privateVisibility);
  feed.personalOnly = true;
  feed.semantic = false;
  feed.mode = Feed::Mode::photos;
  return feed;
}

void CloudPicker::appendVisible(const std::vector<FeedCard>& cards, std::size_t from,
                                const Excluded* excluded, std::vector<std::size_t>& shown) {
  for (std::size_t i = from; i < cards.size(); ++i) {
    const FeedCard& card = cards[i];
    const auto& visibility = card.visibility();
    // The feed asks for private photos already, yet each card is tested again, and one that states
    // no visibility is left out.
    if (!visibility || *visibility != privateVisibility || !CloudActions::validID(card.id()) ||
        (excluded && excluded->contains(card.id()))) {
      continue;
    }
    shown.push_back(i);
  }
}

CloudPicker::Status CloudPicker::status() const {
  if (loading_) {
    return Status::progress;
  }
  // Tested before emptiness: if all 36 cards of the first page are excluded but more exist, the
  // user is offered the next page instead of being told there is nothing.
  if (feed_.more) {
    return Status::loadMore;
  }
  return visible_.empty() ? Status::empty : Status::none;
}

bool CloudPicker::canToggle(const std::string& id) const {
  return isSelected(id) || selection_.size() < maxSelection;
}

void CloudPicker::toggle(const std::string& id) {
  if (transferring_ || !canToggle(id)) {
    return;
  }
  if (selected_.erase(id) > 0) {
    // The set answers membership and the vector keeps the pick order. An id found in the set is
    // also in the vector, so find() never hands erase() the end iterator.
    selection_.erase(std::find(selection_.begin(), selection_.end(), id));
  } else {
    selected_.insert(id);
    selection_.push_back(id);
  }
  Q_EMIT changed();
}

const std::string* CloudPicker::cover() const {
  return addMode() || selection_.empty() ? nullptr : &selection_.front();
}

bool CloudPicker::canSave() const {
  // loading_ starts as true, so saving stays off until the first load has ended, whether it
  // succeeded or failed.
  return !loading_ && !transferring_ && (!addMode() || !selection_.empty());
}

void CloudPicker::start() {
  if (load_.isRunning() && load_.key() == page_) {
    return;
  }
  loading_ = true;
  issue_.reset();
  Q_EMIT changed();
  // Feed::load copies the feed before its first suspension: the picker's own stays as it is.
  load_.start(page_, [this](ostrel::CancelToken token) { return feed_.load(account_, token); });
}

void CloudPicker::loadMore() {
  if (transferring_) {
    return;
  }
  // page_ counts triggers, not pages held. If the load for 1 fails, the next call raises it to 2,
  // but the unchanged feed_ asks for the page that failed.
  ++page_;
  start();
}

void CloudPicker::loaded(Feed feed) {
  feed_ = std::move(feed);
  if (feed_.cards.size() < checked_) {
    // Not the feed the verdicts were made for: test every card again.
    visible_.clear();
    checked_ = 0;
  }
  // With 72 cards checked and 108 now held, only indices 72 to 107 are tested.
  appendVisible(feed_.cards, checked_, excluded_ ? &*excluded_ : nullptr, visible_);
  checked_ = feed_.cards.size();
  loading_ = false;
  Q_EMIT cardsChanged();
  Q_EMIT changed();
}

void CloudPicker::failedToLoad(std::exception_ptr failure) {
  issue_ = CloudOperation::failureText(failure);
  loading_ = false;
  Q_EMIT changed();
}

void CloudPicker::save() {
  if (!canSave()) {
    return;
  }
  issue_.reset();
  transferring_ = true;
  Q_EMIT changed();
  auto task = std::make_shared<TaskHandle>();
  operation_ = task;
  // The coroutine shares ownership of the task, so the cancelled flag can still be read after the
  // picker and its operation_ are gone.
  task->run(runSave(task, selection_));
}

QCoro::Task<> CloudPicker::runSave(std::shared_ptr<TaskHandle> task, std::vector<std::string> ids) {
  const QPointer<CloudPicker> guard(this);
  // The action is copied into the coroutine frame because a lambda coroutine reads its captures
  // from the lambda object, and save_ would vanish with the picker while the call is suspended.
  const Save action = save_;
  std::exception_ptr failure;
  try {
    co_await action(std::move(ids), task->token());
  } catch (...) {
    failure = std::current_exception();
  }
  // The picker went (and cancelled the save): nothing of it is left to touch.
  if (!guard || task->isCancelled()) {
    co_return;
  }
  if (!failure) {
    Q_EMIT saved();
    // A slot connected to saved may delete the picker, so the guard is tested again before members
    // are written.
    if (!guard) {
      co_return;
    }
  } else {
    issue_ = CloudOperation::failureText(failure);
  }
  transferring_ = false;
  Q_EMIT changed();
}

} // namespace pelorin
