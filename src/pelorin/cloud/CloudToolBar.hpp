#pragma once

// The one row of cloud actions shown with a cloud card in the story viewer and the memory
// wall's lightbox: for the card and the photo on display exactly the actions the user may take.
//
// Left, when the photo id is a valid one: "评分与评论", and for a card of the user's own listing
// that is a single photo (or a memory the user manages) "AI 评片", "版本历史", "下载原图"; then
// the status line of the bar's runner; at the right end, for the user's own listing only,
// "设为私密…" (a public photo), "发布到广场…" (a private photo), or for a memory the user manages
// "编辑回忆" (private only) and "分享链接". Plain text buttons, focus by Tab only; the whole row
// is disabled while the runner works.
//
// Sheets open window-modal and fresh each time, for the user signed in at that moment; a
// successful publication or memory edit makes the bar ask its presenter to close (`close`,
// queued) once that sheet has gone. The bar runs two actions itself through its CloudOperation:
// the withdrawal, after its alert, and the download of the original, saved under a name the user
// chooses and never over an existing file. When the signed-in user changes the bar closes every
// sheet, alert and panel it opened; when its presenter removes or destroys it, its running
// action is cancelled (a minimised window goes on).
//
// GUI thread only.

#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/kit/Prompt.hpp"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace pelorin {

class Account;
class CloudActions;
class CloudOperation;
class CloudStatusBar;

class CloudToolBar final : public QWidget {
  Q_OBJECT

public:
  static constexpr int spacing = 10;
  static constexpr int horizontalPadding = 14;
  static constexpr int verticalPadding = 9;

  CloudToolBar(Account& account, FeedCard card, std::optional<std::string> photoId,
               std::function<void()> changed, std::function<void()> close,
               bool canManageMemory, QWidget* parent = nullptr);
  ~CloudToolBar() override;

  // Each recomputes the buttons.
  void setCard(FeedCard card);
  void setPhotoId(std::optional<std::string> photoId);
  void setCanManageMemory(bool canManageMemory);

  const FeedCard& card() const { return card_; }
  CloudOperation& operation() const { return *operation_; }
  CloudStatusBar* statusBar() const { return status_; }
  // The titles of the buttons shown, left to right.
  QStringList buttonTitles() const;
  // The button titled `title`, when shown.
  QPushButton* button(const QString& title) const;
  // The sheet the bar has open, if any.
  QDialog* openSheet() const { return sheet_; }
  // The withdrawal's alert or the download's save panel, while on screen.
  bool isAsking() const;

  // What the buttons do.
  void openFeedback();
  void openReview();
  void openHistory();
  void openPublishing();
  void openEditor();
  void openLinks();
  void askToWithdraw();
  void download();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  // One sheet whose save closes the presenter's view, as the bar follows it.
  struct Shown {
    bool dismissed = false;
    bool closeAsked = false;
  };

  void rebuild();
  void refresh();
  void followSignedInUser();
  // Puts `sheet` on screen as the bar's sheet; `shown` for the two whose save ends the
  // presenter's view.
  void present(QDialog* sheet, std::shared_ptr<Shown> shown);
  void sheetSaved(Shown& shown);
  void closeAfterSave(Shown& shown);
  void closeEverything();
  void closePrompts();
  void withdraw();
  CloudActions client() const;
  static QCoro::Task<> confirmWithdrawal(QPointer<CloudToolBar> bar,
                                         std::shared_ptr<AlertPrompt> prompt);
  static QCoro::Task<> fetchOriginal(QPointer<CloudToolBar> bar, CloudActions client,
                                     std::string photoId, ostrel::CancelToken token);

  Account& account_;
  FeedCard card_;
  std::optional<std::string> photoId_;
  std::function<void()> changed_;
  std::function<void()> close_;
  bool canManageMemory_;
  std::optional<std::string> user_;
  // A publication or a memory edit finished while a sheet was open; never reset.
  bool saved_ = false;

  CloudOperation* operation_;
  QHBoxLayout* row_ = nullptr;
  CloudStatusBar* status_ = nullptr;
  std::vector<QPushButton*> buttons_;
  QPointer<QDialog> sheet_;
  std::shared_ptr<AlertPrompt> alert_;
  std::shared_ptr<SavePrompt> savePanel_;
};

} // namespace pelorin
