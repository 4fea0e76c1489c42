/*
 * Builds the dialog around one model and keeps its widgets in step with it. User actions go
 * through reload, which starts a model operation; the model's changed signal then leads back to
 * refresh, which derives what is visible and enabled from the model's current state. Switching
 * tabs builds a new list view on the same model, so loaded data outlives the view that showed it.
 * A change of credentials takes a separate path that closes the dialog when the user id differs.
 */
#include "pelorin/account/AccountActivitySheet.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountActivityModel.hpp"
#include "pelorin/account/NotificationListView.hpp"
#include "pelorin/account/OrganizationListView.hpp"
#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/widgets/SheetControls.hpp"

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 18;
constexpr int spacing = 14;
constexpr int tabsWidth = 162;
constexpr Motion::Page tabMotion{.duration = 0.14, .initialOpacity = 0.56, .offset = 0};

// The id alone identifies the user, so new credentials for the same user compare equal, and so do
// two signed-out states.
std::optional<std::string> signedInUser(const Account& account) {
  if (!account.credentials()) {
    return std::nullopt;
  }
  return account.credentials()->user.id;
}

} // namespace

AccountActivitySheet::AccountActivitySheet(Account& account, QWidget* parent,
                                           std::shared_ptr<Confirmation> confirmation)
    : QDialog(parent), account_(account),
      confirmation_(confirmation ? std::move(confirmation) : Confirmation::standard()),
      model_(std::make_unique<AccountActivityModel>(account)), user_(signedInUser(account)) {
  setWindowTitle(QStringLiteral("通知与组织"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(sheetWidth, sheetHeight);
  setAutoFillBackground(true);
  QPalette palette = Palette::application();
  palette.setColor(QPalette::Window, Palette::window());
  setPalette(palette);

  QVBoxLayout* stack = column(this, spacing);
  stack->setContentsMargins(padding, padding, padding, padding);
  stack->addWidget(buildHeader());
  content_ = new PageTransition(tabMotion, this);
  stack->addWidget(content_, 1);
  failure_ = plainLabel(QString(), this, bodyFont(), Palette::orange());
  failure_->setWordWrap(true);
  // Caps the message at two text lines, so that a long one cannot squeeze the list in this
  // fixed-size dialog.
  failure_->setMaximumHeight(2 * failure_->fontMetrics().lineSpacing());
  makeSelectable(failure_);
  stack->addWidget(failure_);
  // Keeps the header at the top while the content is hidden.
  stack->addStretch(0);

  // Needs the model and content_, so it comes after both. The first refresh below applies the
  // starting state, since no signal has announced it.
  showTab();
  connect(model_.get(), &AccountActivityModel::changed, this, &AccountActivitySheet::refresh);
  connect(&account_, &Account::credentialsChanged, this, &AccountActivitySheet::followSignedInUser);
  refresh();
}

// The model goes first: its running call ends, and nothing of it reaches the lists.
AccountActivitySheet::~AccountActivitySheet() {
  // The list views were built on the model, so they are deleted while it still exists. Left to the
  // base class destructor, they would outlive model_, because members are destroyed before QWidget
  // deletes its children.
  delete content_;
  model_.reset();
}

QWidget* AccountActivitySheet::buildHeader() {
  auto* header = new QWidget(this);
  QHBoxLayout* layout = row(header, 8);
  tabs_ = new SegmentedControl({QStringLiteral("通知"), QStringLiteral("组织")},
                               QStringLiteral("账号"), header);
  tabs_->setFixedWidth(tabsWidth);
  connect(tabs_, &SegmentedControl::currentChanged, this,
          [this](int index) { setOrganizationsTab(index == 1); });
  layout->addWidget(tabs_);
  spinner_ = new Spinner(header);
  spinner_->hide();
  layout->addWidget(spinner_);
  layout->addStretch();
  refresh_ = symbolButton("arrow.clockwise", QStringLiteral("刷新"), header);
  // Started and not awaited, like every button's call; it reports through the model.
  connect(refresh_, &QPushButton::clicked, this, [this] { reload(); });
  layout->addWidget(refresh_);
  done_ = pushButton(QStringLiteral("完成"), header);
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(done_);
  return header;
}

void AccountActivitySheet::setOrganizationsTab(bool organizations) {
  if (organizations == organizations_) {
    return;
  }
  // Set before the tab control is updated: if setCurrent reports the change back through
  // currentChanged, the nested call finds the tab already chosen and returns, so the view is built
  // and loaded once.
  organizations_ = organizations;
  tabs_->setCurrent(organizations ? 1 : 0);
  showTab();
  refresh();
  reload();
}

void AccountActivitySheet::showTab() {
  if (organizations_) {
    content_->setContent(new OrganizationListView(*model_));
  } else {
    content_->setContent(new NotificationListView(*model_, confirmation_));
  }
  content_->setValue(organizations_);
}

QCoro::Task<> AccountActivitySheet::reload() {
  // Nothing of the sheet is touched after the call: it may have closed meanwhile.
  AccountActivityModel& model = *model_;
  if (!organizations_) {
    co_await model.loadNotifications(false);
  } else if (model.selected()) {
    // The id is passed by value, so the operation keeps its own copy when it clears the selection
    // it came from.
    co_await model.showMembers(model.selected());
  } else {
    co_await model.loadOrganizations();
  }
}

void AccountActivitySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events can come again, for instance after the window was minimised; only the first one
  // loads.
  if (!shown_) {
    shown_ = true;
    reload();
  }
}

bool AccountActivitySheet::ownerSignedIn() const {
  // The first test matters when nobody is signed in: two empty optionals compare equal, and the
  // content would count as owned.
  return model_->owner() && model_->owner() == signedInUser(account_);
}

void AccountActivitySheet::refresh() {
  const bool busy = model_->busy();
  const bool owned = ownerSignedIn();
  tabs_->setEnabled(!busy);
  refresh_->setEnabled(!busy);
  spinner_->setVisible(busy);
  // Ownership decides visibility and busy only disables, so a list stays readable during its own
  // reload.
  content_->setVisible(owned);
  content_->setEnabled(!busy);
  failure_->setVisible(owned && model_->failure().has_value());
  failure_->setText(model_->failure().value_or(QString()));
}

void AccountActivitySheet::followSignedInUser() {
  if (signedInUser(account_) == user_) {
    return;
  }
  // Hides the previous user's lists and failure message before closing, since done only hides the
  // dialog and the object may live on.
  refresh();
  done(QDialog::Rejected);
}

} // namespace pelorin
