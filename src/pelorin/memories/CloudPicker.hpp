#pragma once

// The state of the cloud photo picker (CloudMemoryPickerSheet draws it): the user's private
// cloud photos read page by page, the photos picked in the order they were picked, and the save
// that hands the picked ids to whoever opened the picker.
//
// Two modes, told apart by `excluded`. Add mode (present): photos for an existing memory, whose
// own photos are never offered; nothing picked means nothing to add. New-memory mode (absent):
// the photos of a memory still to be made, the first picked being its cover; an empty list may
// be saved (it clears the earlier picks).
//
// Loading: each trigger (`page`, 0 for the first showing, raised by "加载更多") runs one load of
// the next page on a copy of the feed, kept only when it ends uncancelled, so a failed or
// superseded load asks for the same page again. Saving: the picks of that moment go to `save`
// with a token that the picker's end cancels; success asks the sheet to close. A cancellation,
// whoever raised it (the picker going, a sign-out in the client, a client made for another
// user), never becomes text; one the picker did not cause itself still ends the load or save.
//
// GUI thread only.

#include "ostrel/base/Error.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/kit/KeyedTask.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pelorin {

class Account;
class TaskHandle;

class CloudPicker : public QObject {
  Q_OBJECT

public:
  // Receives the picked ids in pick order; may fail with an error to show. `token` is cancelled
  // when the picker goes.
  using Save =
      std::function<QCoro::Task<>(std::vector<std::string> ids, ostrel::CancelToken token)>;
  using Excluded = std::unordered_set<std::string>;

  // Photos the picker lets the user pick at most.
  static constexpr std::size_t maxSelection = 1000;

  // What shows under the grid.
  enum class Status { progress, loadMore, empty, none };

  CloudPicker(Account& account, std::optional<Excluded> excluded, Save save,
              std::vector<std::string> selection, QObject* parent = nullptr);
  ~CloudPicker() override;

  // The user's private photos, 36 a page, read with the sign-in token.
  static Feed privateFeed();
  // Appends to `shown` the indices, from `from` on, of the cards of `cards` that are shown:
  // visibility "PRIVATE", an id that passes the identifier rule and is not in `excluded` (when
  // given).
  static void appendVisible(const std::vector<FeedCard>& cards, std::size_t from,
                            const Excluded* excluded, std::vector<std::size_t>& shown);

  bool addMode() const { return excluded_.has_value(); }
  const Feed& feed() const { return feed_; }
  // Indices into feed().cards of the cards shown, brought up to date whenever the cards change.
  // A feed's cards only grow and the exclusions stay as they are, so a card's verdict never
  // changes: each rebuild tests only the cards that arrived since the last one.
  const std::vector<std::size_t>& visible() const { return visible_; }
  const FeedCard& shownCard(std::size_t position) const { return feed_.cards[visible_[position]]; }

  bool loading() const { return loading_; }
  bool transferring() const { return transferring_; }
  const std::optional<QString>& issue() const { return issue_; }
  int page() const { return page_; }
  Status status() const;

  const std::vector<std::string>& selection() const { return selection_; }
  bool isSelected(const std::string& id) const { return selected_.contains(id); }
  // A card can be toggled: it is picked, or there is room for one more.
  bool canToggle(const std::string& id) const;
  // Picks the id at the end, or unpicks it where it stands.
  void toggle(const std::string& id);
  // The card marked as the new memory's cover: the first pick, in new-memory mode only.
  const std::string* cover() const;
  bool canSave() const;

  // Loads for the current trigger, unless that load runs already (the first showing).
  void start();
  // "加载更多": raises the trigger, which supersedes a running load.
  void loadMore();
  // Hands the picks to `save`; does nothing unless canSave().
  void save();

Q_SIGNALS:
  // Anything shown changed; `cardsChanged` also when the cards shown did.
  void changed();
  void cardsChanged();
  // A save succeeded: the sheet closes.
  void saved();

private:
  void loaded(Feed feed);
  void failedToLoad(std::exception_ptr failure);
  QCoro::Task<> runSave(std::shared_ptr<TaskHandle> task, std::vector<std::string> ids);

  Account& account_;
  std::optional<Excluded> excluded_;
  Save save_;
  std::vector<std::string> selection_;
  std::unordered_set<std::string> selected_;
  Feed feed_ = privateFeed();
  std::vector<std::size_t> visible_;
  // The cards of feed_ already tested for visible_.
  std::size_t checked_ = 0;
  bool loading_ = true;
  bool transferring_ = false;
  std::optional<QString> issue_;
  int page_ = 0;
  KeyedTask<int, Feed> load_;
  std::shared_ptr<TaskHandle> operation_;
};

} // namespace pelorin
