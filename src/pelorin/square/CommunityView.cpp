/*
 * Shows one browsing page whose content is a spinner, a sign-in prompt or a grid of cards, chosen
 * from the mode and the account's state. Header controls and account signals change a few state
 * fields (mode, query, visibility, refresh count) and then call refreshContent, which compares the
 * wanted content with what is on screen and replaces it only when they differ. Typed text stays a
 * draft until Return turns it into the query. The constructor must build the header and the
 * transition before its first refresh, because the refresh methods use those widgets without null
 * checks.
 */
#include "pelorin/square/CommunityView.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/square/FeedGridView.hpp"
#include "pelorin/square/StoryViewerSheet.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/GalleryHeader.hpp"
#include "pelorin/widgets/GalleryIconButton.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QComboBox>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

namespace pelorin {

using namespace SheetControls;

namespace {

// The entrance of a new grid when the sort changes.
constexpr Motion::Page contentEntrance{.duration = 0.14, .initialOpacity = 0.56, .offset = 0};

std::string trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

bool isSquare(Feed::Mode mode) {
  return !Feed::authenticated(mode);
}

// The session is read once the page is on screen; the page may be gone when it ends.
QCoro::Task<> restoreSession(Account& account) {
  // The coroutine holds the account and nothing of the page, so it has nothing to touch once the
  // page is gone. The page learns the outcome through the account's signals.
  co_await account.restore(false);
}

} // namespace

// lastUser_ is filled by calling user(), which reads account_, so account_ has to stay declared
// before it in the class.
CommunityView::CommunityView(Account& account, Feed::Mode mode, std::function<void()> signIn,
                             QWidget* parent)
    : QWidget(parent), account_(account), mode_(mode), signIn_(std::move(signIn)),
      lastUser_(user()) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  buildHeader();
  stack->addWidget(Divider::horizontal(this));
  transition_ = new PageTransition(contentEntrance, this);
  transition_->setValue(static_cast<int>(mode_));
  stack->addWidget(transition_, 1);

  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  shortcut->setContext(Qt::WindowShortcut);
  // The button's state is the gate for the shortcut too. isVisibleTo(this) asks whether the button
  // would show along with the page, whatever the page's own parents do.
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (refreshButton_->isVisibleTo(this) && refreshButton_->isEnabled()) {
      raiseRefresh();
    }
  });
  // New credentials can mean another user, so they take the longer path through followUser. The
  // busy flag and the error message matter only to a signed-out cloud page, where they choose
  // between spinner and prompt and fill the prompt's text.
  connect(&account_, &Account::credentialsChanged, this, &CommunityView::followUser);
  connect(&account_, &Account::busyChanged, this, &CommunityView::refreshContent);
  connect(&account_, &Account::errorMessageChanged, this, &CommunityView::refreshContent);
  refreshHeader();
  refreshContent();
}

CommunityView::~CommunityView() {
  // The sheet was given window() and not this page, so the page deletes it itself. The QPointer is
  // null if the sheet has already gone, and deleting null does nothing.
  delete sheet_;
}

void CommunityView::buildHeader() {
  auto* header = new GalleryHeader(this);
  // The cast holds because the constructor installs a QVBoxLayout on the page before it calls this
  // method.
  static_cast<QVBoxLayout*>(layout())->addWidget(header);
  title_ = plainLabel(QString(), header, GalleryStyle::sectionTitle());
  title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  header->addWidget(title_);
  header->addStretch();

  sort_ = new SegmentedControl({QStringLiteral("最新"), QStringLiteral("发现")},
                               QStringLiteral("排序"), header);
  sort_->setFixedWidth(sortWidth);
  sort_->setCurrent(mode_ == Feed::Mode::random ? 1 : 0);
  // The inverse of the line above: segment 1 is random and segment 0 is recent. The two mappings,
  // and the one in pickSort, have to change together.
  const auto sortMode = [](int index) {
    return index == 1 ? Feed::Mode::random : Feed::Mode::recent;
  };
  connect(sort_, &SegmentedControl::currentChanged, this,
          [this, sortMode](int index) { pickSort(sortMode(index)); });
  connect(sort_, &SegmentedControl::reselected, this,
          [this, sortMode](int index) { pickSort(sortMode(index)); });
  header->addWidget(sort_);

  searchField_ = textField(QStringLiteral("搜索云端照片"), header);
  searchField_->setPlaceholderText(QStringLiteral("搜索云端照片"));
  searchField_->setMaximumWidth(searchWidth);
  searchField_->setMinimumWidth(searchWidth);
  connect(searchField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { setSearch(text.toStdString()); });
  connect(searchField_, &QLineEdit::returnPressed, this, &CommunityView::submitSearch);
  header->addWidget(searchField_);

  semanticButton_ = pushButton(QStringLiteral("语义搜索"), header);
  semanticButton_->setToolTip(QStringLiteral("搜索已建立索引的云端照片"));
  connect(semanticButton_, &QPushButton::clicked, this, &CommunityView::requestSemantic);
  header->addWidget(semanticButton_);

  visibilityPicker_ = tabOnly(new QComboBox(header));
  visibilityPicker_->setAccessibleName(QStringLiteral("可见性"));
  visibilityPicker_->setFont(bodyFont());
  visibilityPicker_->setFixedWidth(visibilityWidth);
  visibilityPicker_->addItem(QStringLiteral("全部"), QString());
  visibilityPicker_->addItem(QStringLiteral("私密"), QStringLiteral("PRIVATE"));
  visibilityPicker_->addItem(QStringLiteral("公开"), QStringLiteral("PUBLIC"));
  // QComboBox emits activated only for a choice made by the user, so the setCurrentIndex calls in
  // setVisibility and followUser do not come back through here.
  connect(visibilityPicker_, &QComboBox::activated, this, [this](int index) {
    setVisibility(visibilityPicker_->itemData(index).toString().toStdString());
  });
  header->addWidget(visibilityPicker_);

  refreshButton_ = new GalleryIconButton(Symbol("arrow.clockwise"), QStringLiteral("刷新"), header);
  connect(refreshButton_, &GalleryIconButton::clicked, this, &CommunityView::raiseRefresh);
  header->addWidget(refreshButton_);
}

std::optional<std::string> CommunityView::user() const {
  if (const auto& credentials = account_.credentials()) {
    return credentials->user.id;
  }
  return std::nullopt;
}

bool CommunityView::signedOutCloud() const {
  return Feed::authenticated(mode_) && !account_.credentials();
}

// A grid is the answer whenever the mode needs no session or there is one, even while the account
// is busy. Only a cloud mode without credentials gets the spinner (busy) or the prompt (idle).
CommunityView::Content CommunityView::content() const {
  if (!signedOutCloud()) {
    return Content::grid;
  }
  return account_.busy() ? Content::progress : Content::prompt;
}

// The cast yields null while the spinner or the prompt is the content, so callers have to check.
FeedGridView* CommunityView::grid() const {
  return qobject_cast<FeedGridView*>(transition_->content());
}

void CommunityView::pickSort(Feed::Mode mode) {
  if (!isSquare(mode_)) {
    return;
  }
  if (mode == mode_) {
    raiseRefresh();
    return;
  }
  // The mode is part of the grid's identity, so going from recent to random makes refreshContent
  // build a new grid although the refresh count stays the same. The header needs no refresh: both
  // square modes share its title and controls.
  mode_ = mode;
  sort_->setCurrent(mode_ == Feed::Mode::random ? 1 : 0);
  refreshContent();
  transition_->setValue(static_cast<int>(mode_));
}

// Keeps the draft text; only an emptied field acts at once. After "cat" was submitted, editing it
// to "ca" leaves the grid on "cat" until Return, while clearing the field drops the query and
// rebuilds the grid.
void CommunityView::setSearch(const std::string& text) {
  search_ = text;
  // setText emits textChanged, which calls this method again with the same text. The comparison
  // ends that loop, and the inner call has already cleared the query, so the outer one does not
  // rebuild a second time.
  if (searchField_->text().toStdString() != text) {
    searchField_->setText(QString::fromStdString(text));
  }
  if (search_.empty() && !query_.empty()) {
    query_.clear();
    refreshContent();
  }
  refreshHeader();
}

// Compares trimmed text, so Return on an unchanged query, or with only spaces added around it,
// does not reload the grid.
void CommunityView::submitSearch() {
  const std::string submitted = trimmed(search_);
  if (submitted != query_) {
    query_ = submitted;
    refreshContent();
  }
}

// Searches for the draft text, not the submitted query, and leaves the grid alone. The user's id
// is copied into the request, which ties it to whoever was signed in when it was made.
void CommunityView::requestSemantic() {
  const std::string text = trimmed(search_);
  const std::optional<std::string> owner = user();
  if (text.empty() || !owner) {
    return;
  }
  closeSemantic();
  semantic_ = SemanticRequest{.id = ostrel::Uuid::random(), .text = text, .owner = *owner};
  auto* sheet = new SemanticSearchSheet(account_, *semantic_, window());
  sheet_ = sheet;
  // An older sheet may report its end after another has taken its place. The comparison lets it
  // delete itself without clearing the newer sheet's pointer and request.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    sheet->deleteLater();
    if (sheet_ == sheet) {
      sheet_ = nullptr;
      semantic_.reset();
    }
  });
  sheet->open();
}

// Closes the semantic sheet (if any) and forgets its request.
void CommunityView::closeSemantic() {
  semantic_.reset();
  // The pointer is emptied before reject(), because reject() emits finished at once. The handler
  // then finds that sheet_ is no longer this sheet and only schedules its deletion.
  if (SemanticSearchSheet* sheet = std::exchange(sheet_, nullptr)) {
    sheet->reject();
  }
}

// Brings the picker in line when the value is one it lists, then rebuilds only if the filter
// really changed, so choosing the current entry again costs nothing.
void CommunityView::setVisibility(const std::string& visibility) {
  const int index = visibilityPicker_->findData(QString::fromStdString(visibility));
  if (index >= 0 && index != visibilityPicker_->currentIndex()) {
    visibilityPicker_->setCurrentIndex(index);
  }
  if (visibility != visibility_) {
    visibility_ = visibility;
    refreshContent();
  }
}

// The count is part of the grid's identity, so raising it is enough to make refreshContent see a
// different grid. While the spinner or the prompt is up there is no identity, and nothing is
// rebuilt.
void CommunityView::raiseRefresh() {
  ++refresh_;
  refreshContent();
}

void CommunityView::followUser() {
  // Users are compared by id, so new credentials for the same user keep the search, the filter and
  // the grid. Before the page is first shown, only the remembered id changes and the state set so
  // far survives.
  const std::optional<std::string> now = user();
  if (now != lastUser_) {
    lastUser_ = now;
    if (shown_) {
      closeSemantic();
      // The query is cleared before setSearch runs; otherwise setSearch would rebuild the grid
      // halfway through the reset. The refreshContent at the end then builds once, from the
      // complete new state.
      query_.clear();
      visibility_.clear();
      setSearch(std::string());
      visibilityPicker_->setCurrentIndex(0);
    }
  }
  refreshHeader();
  refreshContent();
}

void CommunityView::refreshHeader() {
  const bool signedIn = account_.credentials().has_value();
  const bool gallery = mode_ == Feed::Mode::photos && signedIn;
  switch (mode_) {
  case Feed::Mode::recent:
  case Feed::Mode::random:
    title_->setText(QStringLiteral("广场"));
    break;
  case Feed::Mode::cloud:
    title_->setText(QStringLiteral("回忆时间线"));
    break;
  case Feed::Mode::photos:
    title_->setText(QStringLiteral("云端图库"));
    break;
  }
  sort_->setVisible(isSquare(mode_));
  searchField_->setVisible(gallery);
  semanticButton_->setVisible(gallery);
  // The same trimmed test as in requestSemantic, so a field holding only spaces leaves the button
  // disabled.
  semanticButton_->setEnabled(!trimmed(search_).empty());
  visibilityPicker_->setVisible(gallery);
  refreshButton_->setVisible(isSquare(mode_) || signedIn);
}

// Builds the content anew only when what it shows changes: another kind, or a grid of another
// identity.
void CommunityView::refreshContent() {
  const Content now = content();
  std::optional<GridIdentity> identity;
  if (now == Content::grid) {
    identity = GridIdentity{.mode = mode_,
                            .user = isSquare(mode_) ? std::nullopt : user(),
                            .query = query_,
                            .visibility = visibility_,
                            .refresh = refresh_};
  }
  // A prompt has no identity, so the comparison below would call it unchanged and leave an old
  // error message on screen. The message is therefore updated in place, which also keeps the
  // button and its focus.
  if (now == Content::prompt && shownContent_ == Content::prompt) {
    const auto& message = account_.errorMessage();
    promptMessage_->setText(message.value_or(QString()));
    promptMessage_->setVisible(message.has_value());
    return;
  }
  // shownContent_ starts out empty, so the constructor's first call gets past this test and builds
  // something.
  if (shownContent_ == now && shownGrid_ == identity) {
    return;
  }
  shownContent_ = now;
  shownGrid_ = identity;
  // These point into the prompt about to be replaced. makePrompt sets them again if the new
  // content is a prompt.
  promptMessage_ = nullptr;
  signInButton_ = nullptr;
  QWidget* made = nullptr;
  switch (now) {
  case Content::progress: {
    made = new QWidget(transition_);
    QVBoxLayout* centre = column(made, 0);
    centre->addWidget(new Spinner(made), 0, Qt::AlignCenter);
    break;
  }
  case Content::prompt:
    made = makePrompt();
    break;
  case Content::grid: {
    // The callback holds the page weakly, since the grid queues copies of it; a copy that runs
    // after the page has gone does nothing.
    const QPointer<CommunityView> self(this);
    auto* grid = new FeedGridView(account_, mode_, query_, visibility_, false,
                                  [self] {
                                    if (self) {
                                      self->raiseRefresh();
                                    }
                                  },
                                  transition_);
    // The grid's open() returns without effect while it has no viewer, so each new grid needs one
    // attached.
    StoryViewerSheet::attach(*grid, account_);
    made = grid;
    break;
  }
  }
  transition_->setContent(made);
}

QWidget* CommunityView::makePrompt() {
  auto* prompt = new QWidget(transition_);
  QVBoxLayout* outer = column(prompt, 0);
  outer->addStretch(1);
  auto* box = new QWidget(prompt);
  QVBoxLayout* items = column(box, promptSpacing);
  QLabel* symbol = symbolLabel(Symbol("icloud"), Palette::secondary(), box, promptSymbolSize);
  items->addWidget(symbol, 0, Qt::AlignHCenter);
  promptMessage_ = secondaryLabel(QString(), box);
  promptMessage_->setAlignment(Qt::AlignHCenter);
  promptMessage_->setWordWrap(true);
  if (const auto& message = account_.errorMessage()) {
    promptMessage_->setText(*message);
  } else {
    promptMessage_->hide();
  }
  items->addWidget(promptMessage_, 0, Qt::AlignHCenter);
  signInButton_ = pushButton(mode_ == Feed::Mode::cloud ? QStringLiteral("登录查看云端回忆")
                                                        : QStringLiteral("登录查看云端图库"),
                             box);
  markAsDefault(signInButton_);
  // The large control size: a larger title and more room around it.
  QFont large = bodyFont(QFont::Medium);
  large.setPixelSize(15);
  signInButton_->setFont(large);
  // The hint is read after the larger font is set, so the extra room is added to the final text
  // size: a hint of 120 by 24 gives a minimum of 152 by 34.
  signInButton_->setMinimumSize(signInButton_->sizeHint() + QSize(32, 10));
  connect(signInButton_, &QPushButton::clicked, this, [this] {
    if (signIn_) {
      signIn_();
    }
  });
  items->addWidget(signInButton_, 0, Qt::AlignHCenter);
  outer->addWidget(box, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  return prompt;
}

// Only the first show does any work; later ones, such as returning to the page, find shown_ set
// and do not read the session again.
void CommunityView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) {
    return;
  }
  shown_ = true;
  // The baseline is taken before the session is restored. A user whom the restore brings in
  // therefore differs from it and goes through the reset in followUser.
  lastUser_ = user();
  if (Feed::authenticated(mode_)) {
    restoreSession(account_);
  }
}

void CommunityView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(rect(), GalleryStyle::canvas());
}

} // namespace pelorin
