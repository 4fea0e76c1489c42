/*
 * Creates the widgets of both faces once, in the constructor; afterwards refresh() only fills,
 * shows, hides and enables them. State flows one way: each change signal of the account runs
 * refresh(), which reads the account's current values and redraws the sheet. Actions flow the
 * other way: a click calls an account operation, and sign-in and sign-out then close the sheet or
 * leave it open with the account's message. The sheet can be deleted while such an operation is
 * awaited, so the coroutines here check a QPointer to it before touching a member again.
 */
#include "pelorin/account/AccountView.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountActivitySheet.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/WebBrowser.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 24;
constexpr int spacing = 20;
// The width left between the side margins: 390 - 2 * 24 = 342.
constexpr int contentWidth = AccountView::sheetWidth - 2 * padding;

// A label whose text wraps to at most two lines and is shortened in the middle beyond that.
void setTwoLineText(QLabel* label, const QString& text) {
  // The label's maximum width must be set before this call, because it gives the limit: with the
  // 304 of the account lines, text wider than 2 * 304 - 16 = 592 pixels loses its middle and keeps
  // its start and end.
  const QFontMetrics metrics(label->font());
  label->setText(metrics.elidedText(text, Qt::ElideMiddle, 2 * label->maximumWidth() - 16));
}

QLabel* accountLine(QWidget* parent, const QFont& font, const QColor& color, int width) {
  QLabel* label = plainLabel(QString(), parent, font, color);
  label->setWordWrap(true);
  label->setMaximumWidth(width);
  makeSelectable(label);
  return label;
}

} // namespace

AccountView::AccountView(Account& account, QWidget* parent, std::shared_ptr<WebBrowser> browser)
    : QDialog(parent), account_(account),
      browser_(browser ? std::move(browser) : WebBrowser::standard()) {
  setWindowTitle(QStringLiteral("Pelorin 账号"));
  setWindowModality(Qt::WindowModal);
  setAutoFillBackground(true);
  // The sheet is dark whatever the desktop's appearance.
  QPalette palette = Palette::application();
  palette.setColor(QPalette::Window, Palette::settingsSheet());
  setPalette(palette);

  QVBoxLayout* sheet = column(this, 0);
  sheet->setContentsMargins(padding, padding, padding, padding);
  // The dialog follows the size its contents ask for, so it grows or shrinks when refresh() swaps
  // the faces or shows the failure, and the user can't resize it.
  sheet->setSizeConstraint(QLayout::SetFixedSize);
  auto* content = new QWidget(this);
  content->setFixedWidth(contentWidth);
  QVBoxLayout* stack = column(content, spacing);
  stack->addWidget(buildTitle());
  stack->addWidget(buildPanel());
  stack->addWidget(buildForm());
  stack->addWidget(buildFailure());
  retry_ = linkButton(QStringLiteral("重试读取已保存的账号"), content);
  // The returned task can be dropped: a QCoro task starts at once and runs on without its handle.
  // Passing true permits another read after a failed one, where restore(false) would return
  // without reading.
  connect(retry_, &QPushButton::clicked, this, [this] { account_.restore(true); });
  stack->addWidget(retry_, 0, Qt::AlignLeft);
  stack->addWidget(buildButtons());
  sheet->addWidget(content);

  // One slot serves all four signals, since refresh() redraws everything and can be repeated
  // without harm.
  for (auto changed : {&Account::credentialsChanged, &Account::busyChanged,
                       &Account::errorMessageChanged, &Account::canRetryRestoreChanged}) {
    connect(&account_, changed, this, &AccountView::refresh);
  }
  // The signals report only later changes, so the first state is drawn here. This must follow the
  // builders, because refresh() uses widgets that each of them creates.
  refresh();
}

AccountView::~AccountView() = default;

AccountActivitySheet* AccountView::activity() const {
  return activity_;
}

QWidget* AccountView::buildTitle() {
  auto* title = new QWidget(this);
  QHBoxLayout* layout = row(title, 8);
  layout->addWidget(symbolLabel("person.crop.circle", Palette::primary(), title, 22));
  title_ = plainLabel(QString(), title, titleFont());
  layout->addWidget(title_, 1);
  return title;
}

QWidget* AccountView::buildPanel() {
  panel_ = new QWidget(this);
  QVBoxLayout* stack = column(panel_, spacing);
  QHBoxLayout* accountRow = row(nullptr, 12);
  QVBoxLayout* lines = column(nullptr, 4);
  // 342 - 26 - 12 = 304, where the 12 is the spacing of accountRow. Both lines need this limit for
  // wrapping and for setTwoLineText().
  const int textWidth = contentWidth - 26 - 12;
  name_ = accountLine(panel_, headlineFont(), Palette::primary(), textWidth);
  email_ = accountLine(panel_, bodyFont(), Palette::secondary(), textWidth);
  lines->addWidget(name_);
  lines->addWidget(email_);
  accountRow->addLayout(lines, 1);
  refreshAccount_ = symbolButton("arrow.clockwise", QStringLiteral("刷新账号"), panel_);
  connect(refreshAccount_, &QPushButton::clicked, this, [this] { account_.refresh(); });
  accountRow->addWidget(refreshAccount_, 0, Qt::AlignVCenter);
  stack->addLayout(accountRow);
  openActivity_ = pushButton(QStringLiteral("通知与组织…"), panel_);
  connect(openActivity_, &QPushButton::clicked, this, &AccountView::openActivity);
  stack->addWidget(openActivity_, 0, Qt::AlignLeft);
  return panel_;
}

QWidget* AccountView::buildForm() {
  form_ = new QWidget(this);
  QVBoxLayout* stack = column(form_, spacing);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(12);
  emailField_ = textField(QStringLiteral("邮箱"), form_);
  passwordField_ = textField(QStringLiteral("密码"), form_);
  passwordField_->setEchoMode(QLineEdit::Password);
  // No completion, spelling or input-method history for the secret.
  passwordField_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                      Qt::ImhNoPredictiveText);
  emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  // Lets eventFilter() take Return in this field before the dialog's default button gets it.
  emailField_->installEventFilter(this);
  grid->addWidget(plainLabel(QStringLiteral("邮箱"), form_), 0, 0, Qt::AlignVCenter);
  grid->addWidget(emailField_, 0, 1);
  grid->addWidget(plainLabel(QStringLiteral("密码"), form_), 1, 0, Qt::AlignVCenter);
  grid->addWidget(passwordField_, 1, 1);
  stack->addLayout(grid);
  connect(emailField_, &QLineEdit::textChanged, this, &AccountView::refreshLogin);
  connect(passwordField_, &QLineEdit::textChanged, this, &AccountView::refreshLogin);

  QHBoxLayout* links = row();
  register_ = linkButton(QStringLiteral("注册账号"), form_);
  forgot_ = linkButton(QStringLiteral("忘记密码"), form_);
  // Both link handlers keep this copy, so they go on using the address read while the form was
  // built.
  const QUrl base = account_.settings().baseUrl;
  connect(register_, &QPushButton::clicked, this, [this, base] {
    browser_->open(appendingPathComponent(base, QStringLiteral("register")));
  });
  connect(forgot_, &QPushButton::clicked, this, [this, base] {
    browser_->open(appendingPathComponent(base, QStringLiteral("forgot-password")));
  });
  links->addWidget(register_);
  links->addStretch();
  links->addWidget(forgot_);
  stack->addLayout(links);
  return form_;
}

QWidget* AccountView::buildFailure() {
  failure_ = new QWidget(this);
  QHBoxLayout* layout = row(failure_, 6);
  layout->addWidget(symbolLabel("exclamationmark.circle", Palette::red(), failure_), 0,
                    Qt::AlignTop);
  failureText_ = plainLabel(QString(), failure_, bodyFont(), Palette::red());
  failureText_->setWordWrap(true);
  layout->addWidget(failureText_, 1);
  return failure_;
}

// Holds the buttons of both faces in one row. Signed in, refresh() shows signOut_ and done_;
// signed out, cancel_ and login_. Two buttons are marked as default here, and refresh() chooses
// the one that applies.
QWidget* AccountView::buildButtons() {
  auto* buttons = new QWidget(this);
  QHBoxLayout* layout = row(buttons, 8);
  spinner_ = new Spinner(buttons);
  layout->addWidget(spinner_);
  signOut_ = pushButton(QStringLiteral("退出登录"), buttons);
  markAsDestructive(signOut_);
  connect(signOut_, &QPushButton::clicked, this, [this] { signOut(); });
  layout->addWidget(signOut_);
  layout->addStretch();
  done_ = pushButton(QStringLiteral("完成"), buttons);
  markAsDefault(done_);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(done_);
  cancel_ = pushButton(QStringLiteral("取消"), buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(cancel_);
  login_ = pushButton(QStringLiteral("登录"), buttons);
  markAsDefault(login_);
  connect(login_, &QPushButton::clicked, this, [this] { signIn(); });
  layout->addWidget(login_);
  return buttons;
}

void AccountView::refresh() {
  const bool signedIn = account_.credentials().has_value();
  const bool busy = account_.busy();
  title_->setText(signedIn ? QStringLiteral("Pelorin 账号") : QStringLiteral("登录 Pelorin"));
  panel_->setVisible(signedIn);
  form_->setVisible(!signedIn);
  // The credentials may be read only in this branch; signed out, the hidden labels simply keep
  // their old text.
  if (signedIn) {
    const QString name = account_.displayName();
    const QString email = QString::fromStdString(account_.credentials()->user.email);
    setTwoLineText(name_, name);
    setTwoLineText(email_, email);
    // When the display name is the e-mail itself, the second line would only repeat it.
    email_->setVisible(email != name);
  }
  failure_->setVisible(account_.errorMessage().has_value());
  failureText_->setText(account_.errorMessage().value_or(QString()));
  retry_->setVisible(account_.canRetryRestore());
  spinner_->setVisible(busy);
  signOut_->setVisible(signedIn);
  done_->setVisible(signedIn);
  cancel_->setVisible(!signedIn);
  login_->setVisible(!signedIn);
  (signedIn ? done_ : login_)->setDefault(true);
  // Disabling panel_ and form_ also disables the fields, links and buttons inside them. login_ is
  // left out because it depends on the fields as well, so refreshLogin() sets it.
  for (QWidget* control :
       std::initializer_list<QWidget*>{panel_, form_, retry_, signOut_, done_, cancel_}) {
    control->setEnabled(!busy);
  }
  refreshLogin();
}

// Only emptiness is tested here: an e-mail of spaces keeps the button disabled, while one without
// '@' passes and is refused by the account with a message.
void AccountView::refreshLogin() {
  // The account trims the e-mail itself; the password counts as typed, spaces and all.
  const bool filled = !emailField_->text().trimmed().isEmpty() && !passwordField_->text().isEmpty();
  login_->setEnabled(filled && !account_.busy());
}

void AccountView::focusField(Field which) {
  // The account's notices arrive later than its operation's end: draw its state now, so that the
  // field is enabled again when it takes the focus.
  refresh();
  QLineEdit* target = which == Field::email ? emailField_ : passwordField_;
  target->setFocus(Qt::OtherFocusReason);
}

// A window can get several show events, for instance when it is restored after being minimised.
// The flag limits the restore and the focus change to the first.
void AccountView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    restoreOnShow();
  }
}

// The order of the test after the await matters: `self` is checked first, and the account is read
// only if the sheet still exists. A failed or skipped restore also ends with the focus in the
// e-mail field.
QCoro::Task<> AccountView::restoreOnShow() {
  const QPointer<AccountView> self(this);
  Account& account = account_;
  co_await account.restore(false);
  if (!self || account.credentials()) {
    co_return;
  }
  focusField(Field::email);
}

QCoro::Task<> AccountView::signIn() {
  // While busy, the account would return at once and the code below would still empty the password
  // field.
  if (!login_->isEnabled()) {
    co_return;
  }
  const QPointer<AccountView> self(this);
  Account& account = account_;
  // Read before the await, so that the choice of focus below rests on the e-mail that was
  // submitted.
  const QString email = emailField_->text();
  const QString password = passwordField_->text();
  co_await account.signIn(email, password);
  if (!self) {
    co_return;
  }
  passwordField_->clear();
  // The credentials are the only sign of success, since the operation neither throws nor returns a
  // result.
  if (account.credentials()) {
    accept();
    co_return;
  }
  // With an '@' in the e-mail, the emptied password is what has to be typed again; "ann" has none,
  // so the e-mail needs correcting first.
  focusField(email.contains(QLatin1Char('@')) ? Field::password : Field::email);
}

// If the stored session can't be deleted, the credentials remain and the sheet stays open, showing
// the account's message.
QCoro::Task<> AccountView::signOut() {
  const QPointer<AccountView> self(this);
  Account& account = account_;
  co_await account.clearSession(false);
  if (self && !account.credentials()) {
    accept();
  }
}

// activity_ becomes null by itself when the finished sheet is deleted, which allows the next one
// to open. Until then further calls do nothing, so two are never stacked.
void AccountView::openActivity() {
  if (activity_) {
    return;
  }
  activity_ = new AccountActivitySheet(account_, this);
  connect(activity_, &QDialog::finished, activity_, &QObject::deleteLater);
  activity_->open();
}

// accept() and reject() both pass through here. signIn() and signOut() can therefore close the
// sheet only because the account resets `busy` before their awaits end.
void AccountView::done(int result) {
  if (account_.busy()) {
    return;
  }
  QDialog::done(result);
}

// Ignoring the event keeps the window open. Otherwise QDialog turns the close into a reject(),
// which runs done().
void AccountView::closeEvent(QCloseEvent* event) {
  if (account_.busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Returning true consumes the key; passed on, Return would press the dialog's default button
// before a password was entered. Key_Enter is the one on the keypad.
bool AccountView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == emailField_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusField(Field::password);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

} // namespace pelorin
