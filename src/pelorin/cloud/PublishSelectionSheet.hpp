#pragma once

// "公开到广场": publishes the user's chosen private photo cards to the square one after the
// other, in the opener's order, and shows how far it got. Each card's cover is drawn in a
// painted grid (adaptive columns at least 124 wide; 138 high under five cards, 294 from five)
// and marked once published. A failure ends the run at its card with the message in the status
// line; "公开 N 张照片" then continues with the cards not yet published. "当前照片完成后停止"
// ends the run once the photo in flight is done. The sheet closes itself when every card is
// published. While a publication runs it cannot be dismissed; when it goes, the publication in
// flight is cancelled and nothing is shown.
//
// GUI thread only.

#include "ostrel/base/Error.hpp"
#include "pelorin/cloud/FeedCard.hpp"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QPushButton;

namespace pelorin {

class Account;
class CloudActions;
class CloudOperation;
class FeedPreviews;
class RemoteImageCells;

class PublishSelectionSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 580;
  static constexpr int padding = 20;
  static constexpr int spacing = 14;
  static constexpr int shortGridHeight = 138;
  static constexpr int tallGridHeight = 294;

  // A list of cards the sheet shares with its opener: neither changes it, and the sheet keeps it
  // alive, so whatever the opener later does to its own lists never reaches the sheet.
  using Cards = std::shared_ptr<const std::vector<FeedCard>>;

  // The sheet for `cards` (a card repeated by the opener is published once, at its first
  // place), their covers from the opener's `previews`.
  PublishSelectionSheet(Account& account, Cards cards, FeedPreviews& previews,
                        QWidget* parent = nullptr);
  PublishSelectionSheet(Account& account, std::vector<FeedCard> cards, FeedPreviews& previews,
                        QWidget* parent = nullptr);
  ~PublishSelectionSheet() override;

  const std::vector<FeedCard>& cards() const { return *cards_; }
  const std::unordered_set<std::string>& done() const { return done_; }
  CloudOperation& operation() const { return *operation_; }
  // The cards not published yet.
  int remaining() const;

  // The grid of covers (a scroll area), the buttons and the progress text, for tests.
  QWidget* grid() const;
  // The covers' controllers.
  const RemoteImageCells& cells() const;
  QPushButton* publishButton() const { return publish_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* stopButton() const { return stop_; }
  QLabel* progressLabel() const { return progress_; }

  // Refused while a publication runs.
  void reject() override;

Q_SIGNALS:
  // A card was published.
  void changed();

protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  class Grid;

  void start();
  static QCoro::Task<> publishAll(QPointer<PublishSelectionSheet> self, CloudActions actions,
                                  ostrel::CancelToken token);
  void refresh();

  Account& account_;
  Cards cards_;
  std::unordered_set<std::string> done_;
  bool stopAfterCurrent_ = false;
  CloudOperation* operation_;
  Grid* grid_;
  QLabel* progress_;
  QPushButton* stop_;
  QPushButton* cancel_;
  QPushButton* publish_;
};

} // namespace pelorin
