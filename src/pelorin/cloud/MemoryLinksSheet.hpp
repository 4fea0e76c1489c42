#pragma once

// The sheet in which the owner of a memory manages its share links: the list of links with a
// summary each, copying an address, creating a link (valid 1, 7 or 30 days, sign-in required or
// not, an optional password) and revoking one. Window-modal, 540 wide and as tall as its
// content: the heading "分享回忆 · " and the memory's title with "完成" (Escape), the list
// (MemoryLinksListView, 184 high), the creation row ("有效期", "需登录", the password field) and
// the status line beside "创建链接…".
//
// Every call is one run of the sheet's CloudOperation: the load when the sheet first shows, a
// creation after the alert "分享整段回忆？" confirms it, a revocation after "撤销这条分享链接？".
// While a run is busy everything is disabled, "完成" too, and nothing closes the sheet. The
// alerts open with open() and answer through signals; nothing waits in a nested event loop.
//
// The password is typed into a masked field (no copy, cut or drag out; input methods are told
// it is sensitive), sent once and cleared after a successful creation; it is never shown,
// stored or put into a message, and goes with the sheet.
//
// GUI thread only.

#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudRecords.hpp"
#include "pelorin/cloud/CloudSheet.hpp"
#include "pelorin/cloud/FeedCard.hpp"

#include <QPointer>
#include <QTimeZone>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace pelorin {

class CloudStatusBar;
class ElidedLabel;
class MemoryLinksListView;

class MemoryLinksSheet final : public CloudSheet {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 540;

  // Summaries are dated in `zone`, the system's time zone when none is given.
  MemoryLinksSheet(CloudActions client, FeedCard card, QWidget* parent = nullptr,
                   std::optional<QTimeZone> zone = std::nullopt);
  ~MemoryLinksSheet() override;

  // The row's summary: "长期有效", the end date with " 到期" or "已失效", then "需登录",
  // "需密码" and "访问 N 次", joined by " · ".
  static QString summary(const MemoryLink& link, const std::optional<QTimeZone>& zone);

  MemoryLinksListView& list() const { return *list_; }
  ElidedLabel* heading() const { return heading_; }
  QPushButton* doneButton() const { return done_; }
  QComboBox* daysPicker() const { return days_; }
  QCheckBox* signInSwitch() const { return requireAuth_; }
  QLineEdit* passwordField() const { return password_; }
  QPushButton* createButton() const { return create_; }
  CloudStatusBar* statusBar() const { return status_; }
  // The alert on screen, if any.
  QMessageBox* creationAlert() const;
  QMessageBox* revocationAlert() const;
  // The validity chosen: 1, 7 or 30.
  int days() const;

  // Puts the link's address on the clipboard; marks it copied once the clipboard holds it.
  void copy(const std::string& linkId);
  // Asks, then creates a link with the choices made.
  void askToCreate();
  // Asks, then revokes the link.
  void askToRevoke(const std::string& linkId);

protected:
  void showEvent(QShowEvent* event) override;

private:
  static QCoro::Task<> load(QPointer<MemoryLinksSheet> sheet, CloudActions client,
                            std::string memoryId, ostrel::CancelToken token);
  static QCoro::Task<> create(QPointer<MemoryLinksSheet> sheet, CloudActions client,
                              std::string memoryId, int days, bool requireAuth,
                              std::string password, ostrel::CancelToken token);
  static QCoro::Task<> revoke(QPointer<MemoryLinksSheet> sheet, CloudActions client,
                              std::string memoryId, MemoryLink link, ostrel::CancelToken token);
  void startCreation();
  void startRevocation(const MemoryLink& link);
  QMessageBox* alert(const QString& title, const QString& message, const QString& action,
                     bool destructive);
  void refresh();

  CloudActions client_;
  FeedCard card_;
  ElidedLabel* heading_ = nullptr;
  QPushButton* done_ = nullptr;
  MemoryLinksListView* list_ = nullptr;
  QComboBox* days_ = nullptr;
  QCheckBox* requireAuth_ = nullptr;
  QLineEdit* password_ = nullptr;
  CloudStatusBar* status_ = nullptr;
  QPushButton* create_ = nullptr;
  QPointer<QMessageBox> creationAlert_;
  QPointer<QMessageBox> revocationAlert_;
  bool loaded_ = false;
};

} // namespace pelorin
