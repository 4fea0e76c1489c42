/*
 * Builds the link-management sheet and carries its requests from click to server and back. The
 * constructor lays out the rows and wires the signals; a click on create or revoke opens an alert,
 * and its confirming button starts a coroutine through operation(). Each coroutine works on copies
 * of what it sends, awaits the client, then changes list_ only if the sheet still exists and the
 * token is not cancelled. busyChanged leads back to refresh(), which derives what is enabled from
 * the operation's state and the password.
 */
#include "pelorin/cloud/MemoryLinksSheet.hpp"

#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/MemoryLinksListView.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMessageBox>
#include <QStringList>
#include <array>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 20;
constexpr int spacing = 14;
constexpr int pickerWidth = 135;
// The picker lists these in this order and the constructor preselects index 1, so a change here
// can also change the default of 7 days.
constexpr std::array<int, 3> dayChoices = {1, 7, 30};

bool blank(const QString& text) {
  return text.trimmed().isEmpty();
}

} // namespace

// Settles the status first, then appends the conditions. The three failure flags override the
// date, so a revoked link that ends next month, needs sign-in and was opened 3 times gives "已失效 ·
// 需登录 · 访问 3 次".
QString MemoryLinksSheet::summary(const MemoryLink& link, const std::optional<QTimeZone>& zone) {
  QString status = QStringLiteral("长期有效");
  if (link.expiresAt) {
    if (const auto date = FeedCard::parseDate(*link.expiresAt)) {
      status = QString::fromStdString(FeedCard::dateLabel(*date, zone)) + QStringLiteral(" 到期");
    }
  }
  if (link.isExpired || link.isRevoked || link.isQuotaExceeded) {
    status = QStringLiteral("已失效");
  }
  QStringList parts{status};
  if (link.requireAuth) {
    parts << QStringLiteral("需登录");
  }
  if (link.password) {
    parts << QStringLiteral("需密码");
  }
  // QString::number writes plain digits whatever the locale.
  parts << QStringLiteral("访问 %1 次").arg(QString::number(link.accessCount));
  return parts.join(QStringLiteral(" · "));
}

MemoryLinksSheet::MemoryLinksSheet(CloudActions client, FeedCard card, QWidget* parent,
                                   std::optional<QTimeZone> zone)
    : CloudSheet(sheetWidth, padding, spacing, parent), client_(std::move(client)),
      card_(std::move(card)) {
  setWindowTitle(QStringLiteral("分享回忆"));
  QVBoxLayout* stack = column();

  QHBoxLayout* top = row(nullptr, 8);
  heading_ = new ElidedLabel(this);
  heading_->setFont(headlineFont());
  heading_->setText(QStringLiteral("分享回忆 · ") + QString::fromStdString(card_.title()));
  top->addWidget(heading_, 1, Qt::AlignVCenter);
  done_ = tabOnly(pushButton(QStringLiteral("完成"), this));
  done_->setAutoDefault(false);
  connect(done_, &QPushButton::clicked, this, &MemoryLinksSheet::reject);
  top->addWidget(done_, 0, Qt::AlignVCenter);
  stack->addLayout(top);

  list_ = new MemoryLinksListView(std::move(zone), this);
  connect(list_, &MemoryLinksListView::copyClicked, this, &MemoryLinksSheet::copy);
  connect(list_, &MemoryLinksListView::revokeClicked, this, &MemoryLinksSheet::askToRevoke);
  stack->addWidget(list_);

  QHBoxLayout* creation = row(nullptr, 12);
  auto* picker = new QWidget(this);
  picker->setFixedWidth(pickerWidth);
  QHBoxLayout* pickerRow = row(picker, 6);
  pickerRow->addWidget(plainLabel(QStringLiteral("有效期"), picker));
  days_ = tabOnly(new QComboBox(picker));
  days_->setAccessibleName(QStringLiteral("有效期"));
  days_->setFont(bodyFont());
  for (const int choice : dayChoices) {
    // The number travels as item data, which days() reads back, so the label can change without
    // touching the value sent.
    days_->addItem(QStringLiteral("%1 天").arg(QString::number(choice)), choice);
  }
  days_->setCurrentIndex(1);
  pickerRow->addWidget(days_, 1);
  creation->addWidget(picker);
  requireAuth_ = checkBox(QStringLiteral("需登录"), this);
  requireAuth_->setChecked(true);
  creation->addWidget(requireAuth_);
  password_ = textField(QStringLiteral("访问密码（选填）"), this);
  password_->setPlaceholderText(QStringLiteral("访问密码（选填）"));
  // Masked: Qt then refuses to copy, cut or drag the text out.
  password_->setEchoMode(QLineEdit::Password);
  password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                 Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  password_->setContextMenuPolicy(Qt::NoContextMenu);
  creation->addWidget(password_, 1);
  stack->addLayout(creation);

  QHBoxLayout* bottom = row(nullptr, 8);
  status_ = new CloudStatusBar(operation(), this);
  bottom->addWidget(status_, 1);
  bottom->addStretch(0);
  create_ = tabOnly(pushButton(QStringLiteral("创建链接…"), this));
  create_->setAutoDefault(false);
  markAsDefault(create_);
  // Comes after markAsDefault so that this setting prevails: the button is not left as the dialog
  // default that Enter would press.
  create_->setDefault(false);
  connect(create_, &QPushButton::clicked, this, &MemoryLinksSheet::askToCreate);
  bottom->addWidget(create_);
  stack->addLayout(bottom);

  connect(password_, &QLineEdit::textChanged, this, &MemoryLinksSheet::refresh);
  connect(&operation(), &CloudOperation::busyChanged, this, &MemoryLinksSheet::refresh);
  // Sets the first enabled states without waiting for a signal; the height is fitted last, with
  // every row in place.
  refresh();
  fitHeight();
}

MemoryLinksSheet::~MemoryLinksSheet() = default;

QMessageBox* MemoryLinksSheet::creationAlert() const {
  return creationAlert_;
}

QMessageBox* MemoryLinksSheet::revocationAlert() const {
  return revocationAlert_;
}

int MemoryLinksSheet::days() const {
  return days_->currentData().toInt();
}

void MemoryLinksSheet::refresh() {
  const bool idle = !operation().busy();
  for (QWidget* control :
       std::initializer_list<QWidget*>{done_, list_, days_, requireAuth_, password_}) {
    control->setEnabled(idle);
  }
  const QString password = password_->text();
  // An empty password allows creation, while one made only of spaces blocks it: "" passes, "  "
  // does not, and " a " passes and is sent untrimmed.
  create_->setEnabled(idle && (password.isEmpty() || !blank(password)));
}

// Looks the link up by id in the current list, so an id no longer there, or a link that is not
// copyable, leaves the clipboard untouched.
void MemoryLinksSheet::copy(const std::string& linkId) {
  const auto& links = list_->links();
  const auto found = std::find_if(links.begin(), links.end(),
                                  [&](const MemoryLink& link) { return link.id == linkId; });
  if (found == links.end() || !MemoryLinksListView::copyable(*found)) {
    return;
  }
  const QString url = QString::fromStdString(found->url);
  QClipboard* clipboard = QApplication::clipboard();
  // Emptied first, so that the same address left from an earlier copy cannot pass the check below
  // if setText has no effect.
  clipboard->clear();
  clipboard->setText(url);
  // Qt reports no acceptance: the clipboard reading back the address is the sign.
  if (clipboard->text() == url) {
    list_->setCopied(linkId);
  }
}

// Builds an alert without showing it, so the caller can store the pointer and connect the answer
// before open(). The sheet is the parent, yet the box deletes itself once closed, which resets the
// caller's QPointer.
QMessageBox* MemoryLinksSheet::alert(const QString& title, const QString& message,
                                     const QString& action, bool destructive) {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::NoIcon);
  box->setWindowTitle(title);
  box->setText(title);
  // Qt creates the informative label in this call, so it has to precede the lookup below.
  box->setInformativeText(message);
  box->setTextFormat(Qt::PlainText);
  // Both texts may carry foreign text (an address): never markup.
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  QPushButton* confirm =
      box->addButton(action, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  if (destructive) {
    markAsDestructive(confirm);
  }
  // Enter and Escape both mean cancel, so confirming takes a deliberate choice of the other
  // button.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  return box;
}

// Can be called without the button, so it checks the button's state itself. The two alert pointers
// keep a second alert from opening over the first.
void MemoryLinksSheet::askToCreate() {
  if (!create_->isEnabled() || operation().busy() || creationAlert_ || revocationAlert_) {
    return;
  }
  QMessageBox* box = alert(QStringLiteral("分享整段回忆？"),
                           QStringLiteral("持有链接的人满足访问条件后可查看回忆内的全部照片。"),
                           QStringLiteral("创建链接"), false);
  creationAlert_ = box;
  connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
    if (box->buttonRole(button) == QMessageBox::AcceptRole) {
      startCreation();
    }
  });
  box->open();
}

void MemoryLinksSheet::askToRevoke(const std::string& linkId) {
  if (operation().busy() || creationAlert_ || revocationAlert_) {
    return;
  }
  const auto& links = list_->links();
  const auto found = std::find_if(links.begin(), links.end(),
                                  [&](const MemoryLink& link) { return link.id == linkId; });
  if (found == links.end()) {
    return;
  }
  QMessageBox* box = alert(QStringLiteral("撤销这条分享链接？"), QString::fromStdString(found->url),
                           QStringLiteral("撤销"), true);
  revocationAlert_ = box;
  // The link is captured by value: the iterator into the list need not stay valid until the user
  // answers.
  connect(box, &QMessageBox::buttonClicked, this,
          [this, box, link = *found](QAbstractButton* button) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
              startRevocation(link);
            }
          });
  box->open();
}

// Reads the choices after the confirmation and copies them into the lambda, so the running task
// does not go back to the widgets for them.
void MemoryLinksSheet::startCreation() {
  operation().run([sheet = QPointer<MemoryLinksSheet>(this), client = client_, id = card_.id(),
                   days = days(), requireAuth = requireAuth_->isChecked(),
                   password = password_->text().toStdString()](ostrel::CancelToken token) {
    return create(sheet, client, id, days, requireAuth, password, std::move(token));
  });
}

void MemoryLinksSheet::startRevocation(const MemoryLink& link) {
  operation().run([sheet = QPointer<MemoryLinksSheet>(this), client = client_, id = card_.id(),
                   link](ostrel::CancelToken token) {
    return revoke(sheet, client, id, link, std::move(token));
  });
}

// Static with by-value parameters, as are create() and revoke(): the coroutine frame owns what it
// needs across co_await, and the QPointer tells whether the sheet outlived the wait.
QCoro::Task<> MemoryLinksSheet::load(QPointer<MemoryLinksSheet> sheet, CloudActions client,
                                     std::string memoryId, ostrel::CancelToken token) {
  std::vector<MemoryLink> links = co_await client.links(std::move(memoryId), token);
  if (!sheet.isNull() && !token.cancelled()) {
    sheet->list_->setLinks(std::move(links));
  }
}

QCoro::Task<> MemoryLinksSheet::create(QPointer<MemoryLinksSheet> sheet, CloudActions client,
                                       std::string memoryId, int days, bool requireAuth,
                                       std::string password, ostrel::CancelToken token) {
  MemoryLink link =
      co_await client.share(std::move(memoryId), days, requireAuth, std::move(password), token);
  if (!sheet.isNull() && !token.cancelled()) {
    sheet->list_->prepend(std::move(link));
    // Reached only when share() succeeded; if it throws, the typed password stays in the field for
    // another try.
    sheet->password_->clear();
  }
}

QCoro::Task<> MemoryLinksSheet::revoke(QPointer<MemoryLinksSheet> sheet, CloudActions client,
                                       std::string memoryId, MemoryLink link,
                                       ostrel::CancelToken token) {
  // Copied before link is moved into the call, since remove() needs it afterwards.
  const std::string id = link.id;
  co_await client.revoke(std::move(memoryId), std::move(link), token);
  if (!sheet.isNull() && !token.cancelled()) {
    sheet->list_->remove(id);
  }
}

void MemoryLinksSheet::showEvent(QShowEvent* event) {
  CloudSheet::showEvent(event);
  // A widget can be shown more than once; the flag, set before the run starts, keeps the load to
  // the first time.
  if (!loaded_) {
    loaded_ = true;
    operation().run([sheet = QPointer<MemoryLinksSheet>(this), client = client_,
                     id = card_.id()](ostrel::CancelToken token) {
      return load(sheet, client, id, std::move(token));
    });
  }
}

} // namespace pelorin
