/*
 * Draws the model's notifications as rows and turns button presses into model operations. The
 * constructor builds the header and the list once; refresh() then runs at once and again at every
 * changed signal, reading its state from the model and handing a new set of rows to the list.
 * Presses change no widget here: their effect shows when the model next signals a change. The
 * model is held by reference, so it must stay alive as long as the view can be pressed or
 * refreshed.
 */
#include "pelorin/account/NotificationListView.hpp"

#include "pelorin/account/AccountActivityModel.hpp"
#include "pelorin/account/AccountActivityText.hpp"
#include "pelorin/account/ActivityListView.hpp"
#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace pelorin {

using namespace SheetControls;

// The buttons start the model's operations without awaiting them (the model reports through its
// fields and is never left busy), as the user expects of a button.

namespace {

constexpr int dotSize = 7;

// The unread mark: a dot in the accent colour, or a transparent one that keeps its place.
class Dot : public QWidget {
public:
  Dot(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) {
    setFixedSize(dotSize, dotSize);
    // The mark is otherwise colour alone, so the unread one gets a name that assistive technology
    // can read out.
    setAccessibleName(filled ? QStringLiteral("未读") : QString());
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // Nothing is painted, but the fixed size still takes up its place, so read and unread titles
    // start at the same x.
    if (!filled_) {
      return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawEllipse(QRectF(rect()));
  }

private:
  bool filled_;
};

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

} // namespace

NotificationListView::NotificationListView(AccountActivityModel& model,
                                           std::shared_ptr<Confirmation> confirmation,
                                           QWidget* parent)
    : QWidget(parent), model_(model), confirmation_(std::move(confirmation)) {
  QVBoxLayout* stack = column(this, 8);
  QHBoxLayout* header = row();
  unread_ = secondaryLabel(QString(), this);
  header->addWidget(unread_);
  header->addStretch();
  markAll_ = textButton(QStringLiteral("全部标为已读"), this);
  connect(markAll_, &QPushButton::clicked, this, &NotificationListView::confirmMarkAll);
  header->addWidget(markAll_);
  stack->addLayout(header);
  list_ = new ActivityListView(QStringLiteral("暂无通知"), this);
  stack->addWidget(list_, 1);
  connect(&model_, &AccountActivityModel::changed, this, &NotificationListView::refresh);
  refresh();
}

bool NotificationListView::canMarkAll(const AccountActivityModel& model) {
  const auto& list = model.notifications();
  const bool allRead = std::ranges::all_of(list, [](const AccountNotification& notification) {
    return notification.readAt.has_value();
  });
  // An unknown count is an empty optional, which never equals 0, so the button stays enabled then,
  // even with no notifications loaded. With a count of 3 and every loaded row read it is enabled
  // too, since the unread ones may be on further pages; with 0 and one loaded row unread,
  // likewise.
  return !(model.unread() == 0 && allRead);
}

void NotificationListView::refresh() {
  // An unknown count hides the label instead of showing 0.
  unread_->setVisible(model_.unread().has_value());
  if (model_.unread()) {
    unread_->setText(QStringLiteral("未读 ") + QString::number(*model_.unread()));
  }
  markAll_->setEnabled(canMarkAll(model_));
  std::vector<QWidget*> rows;
  for (const AccountNotification& notification : model_.notifications()) {
    rows.push_back(notificationRow(notification));
  }
  if (model_.more()) {
    rows.push_back(loadMoreRow());
  }
  list_->setRows(rows);
  // While loading or after a failure, an empty list does not mean that there are no notifications.
  list_->setEmptyShown(model_.notifications().empty() && !model_.busy() && !model_.failure());
}

QWidget* NotificationListView::notificationRow(const AccountNotification& notification) {
  auto* line = new QWidget(list_->body());
  QHBoxLayout* layout = row(line, 10);
  layout->setContentsMargins(0, 6, 0, 6);
  const bool unread = !notification.readAt;
  // The dot sits in a column of its own, 5 pixels down and with a stretch below, so it stays
  // beside the first line of the title when the text wraps.
  auto* dotColumn = new QWidget(line);
  QVBoxLayout* dotStack = column(dotColumn, 0);
  dotStack->setContentsMargins(0, 5, 0, 0);
  dotStack->addWidget(new Dot(unread, dotColumn));
  dotStack->addStretch();
  layout->addWidget(dotColumn);

  auto* texts = new QWidget(line);
  QVBoxLayout* lines = column(texts, 4);
  QLabel* title = plainLabel(text(notification.title), texts,
                             bodyFont(unread ? QFont::DemiBold : QFont::Normal));
  title->setWordWrap(true);
  lines->addWidget(title);
  // A missing body and an empty one are treated alike: no label, so no blank line.
  if (notification.body && !notification.body->empty()) {
    QLabel* body = plainLabel(text(*notification.body), texts);
    body->setWordWrap(true);
    makeSelectable(body);
    lines->addWidget(body);
  }
  if (const auto time = AccountActivityText::notificationTime(notification.createdAt)) {
    lines->addWidget(secondaryLabel(*time, texts, captionFont()));
  }
  layout->addWidget(texts, 1);
  if (unread) {
    QPushButton* mark = textButton(QStringLiteral("标为已读"), line);
    // The id is copied into the handler because `notification` refers to an element of the model's
    // list, which may have changed by the time of the press.
    connect(mark, &QPushButton::clicked, this,
            [this, id = notification.id] { model_.markRead(id); });
    layout->addWidget(mark, 0, Qt::AlignTop);
  }
  return line;
}

QWidget* NotificationListView::loadMoreRow() {
  auto* line = new QWidget(list_->body());
  QHBoxLayout* layout = row(line);
  layout->setContentsMargins(0, 6, 0, 6);
  QPushButton* more = textButton(QStringLiteral("加载更多"), line);
  connect(more, &QPushButton::clicked, this, [this] {
    // Read again at the press: a page load is never asked for once no further page exists.
    if (model_.more()) {
      model_.loadNotifications(true);
    }
  });
  layout->addStretch();
  layout->addWidget(more);
  layout->addStretch();
  return line;
}

void NotificationListView::confirmMarkAll() {
  const ConfirmationRequest request{
      .message = QStringLiteral("将所有通知标为已读？"),
      .details = QString(),
      .buttons = {{QStringLiteral("取消"), ConfirmationButton::Role::cancel},
                  {QStringLiteral("全部标为已读"), ConfirmationButton::Role::plain}},
      .defaultButton = 1,
  };
  // The sheet may close while the question is open (a sign-out elsewhere).
  const QPointer<NotificationListView> self(this);
  // The answer is the index of the pressed button, so 1 is the second one. `self` is tested after
  // ask() returns, since only then is it known whether the view survived; model_ must not be
  // reached through a destroyed view.
  if (confirmation_->ask(request) == 1 && self) {
    // No id means every notification, where a row's button passes its own.
    model_.markRead(std::nullopt);
  }
}

} // namespace pelorin
