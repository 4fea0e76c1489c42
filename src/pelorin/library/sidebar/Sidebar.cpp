/*
 * Builds the column once, top to bottom, and afterwards only updates it from the signals of the
 * workspace and the account. Clicks call the workspace or set one of its flags and do not touch
 * the marks; these change when the resulting signal runs follow(). followSources() separately
 * decides whether the source list or an empty filler takes the middle. Volume watching starts and
 * stops with the showing and hiding of the widget.
 */
#include "pelorin/library/sidebar/Sidebar.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/library/sidebar/SidebarItem.hpp"
#include "pelorin/library/sidebar/SidebarRow.hpp"
#include "pelorin/library/sidebar/SourceList.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace pelorin {

namespace {

// One cloud row. A row's index in `cloudPages` is also its index in `cloud_`, which has room for
// exactly three, so the two must grow together. `title` is UTF-8 and is decoded when the row is
// built.
struct CloudPage {
  DeskPage page;
  const char* title;
  Symbol symbol;
};

// The cloud rows in their order; their help tips name the page's menu shortcut.
constexpr std::array<CloudPage, 3> cloudPages{{
    {DeskPage::cloudPhotos, "云端图库", "icloud"},
    {DeskPage::timeline, "回忆时间线", "clock"},
    {DeskPage::square, "广场", "globe"},
}};

// A section heading: painted, 20 high, announced as a heading by its name.
class Heading : public QWidget {
public:
  Heading(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setFixedHeight(int(SidebarRow::headingHeight));
    // The title is painted and not held in a label, so assistive tools can learn it only from this
    // name.
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    SidebarRow::paintHeading(painter, rect(), title_);
  }

private:
  QString title_;
};

// A one-pixel line across the column, inset on both sides.
QWidget* divider(QWidget* parent, int inset) {
  auto* holder = new QWidget(parent);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(inset, 0, inset, 0);
  layout->addWidget(Divider::horizontal(holder));
  return holder;
}

// Constructing the layout with `owner` installs it there, which is how the build methods later
// find the root layout through layout(). Margins run left, top, right, bottom.
QVBoxLayout* stack(QWidget* owner, int spacing, QMargins margins) {
  auto* layout = new QVBoxLayout(owner);
  layout->setSpacing(spacing);
  layout->setContentsMargins(margins);
  return layout;
}

// The page's position in `allDeskPages` selects its key: a page at position 2 gets key sequence 2
// of the pages entry. The page must be in that list, since a failed search would pass the list's
// size as the index.
QString pageKey(DeskPage page) {
  const auto position = std::find(allDeskPages.begin(), allDeskPages.end(), page);
  return Shortcut::keySequence(Shortcut::pages, position - allDeskPages.begin())
      .toString(QKeySequence::NativeText);
}

} // namespace

// A monitor created here is a child of the sidebar and is deleted with it; one passed in through
// `services` gets no new parent here.
Sidebar::Sidebar(Workspace& workspace, QWidget* parent, SidebarServices services)
    : QWidget(parent), workspace_(workspace), accountModel_(workspace.account()),
      volumes_(services.monitor != nullptr ? services.monitor : new VolumeMonitor(this),
               std::move(services.readMounts)) {
  setFocusPolicy(Qt::NoFocus);
  // The root layout must exist before buildNavigation() and buildBottom(), which append their
  // sections to it. The order of the calls and addWidget lines is the order on screen.
  auto* root = stack(this, 0, {});
  buildNavigation();
  middle_ = new QWidget(this);
  auto* middle = stack(middle_, 0, {});
  middle->addWidget(divider(middle_, 12));
  sources_ = new SourceList(workspace_, volumes_, middle_);
  middle->addWidget(sources_, 1);
  // `filler_` has the same stretch as `middle_` and is shown in its place when there are no
  // sources, so the bottom section stays at the lower edge.
  filler_ = new QWidget(this);
  filler_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  root->addWidget(middle_, 1);
  root->addWidget(filler_, 1);
  root->addWidget(divider(this, 0));
  buildBottom();

  // The list deduces a single type for `field`, so a signal with other parameters cannot join it
  // and needs its own connect.
  for (auto field :
       {&Workspace::pageChanged, &Workspace::selectionChanged, &Workspace::photosChanged,
        &Workspace::croppingChanged, &Workspace::busyChanged, &Workspace::showPreferencesChanged,
        &Workspace::showShortcutsChanged, &Workspace::showAccountChanged, &Workspace::actionChanged,
        &Workspace::requestChanged, &Workspace::noticeChanged, &Workspace::marqueeActiveChanged,
        &Workspace::loadedChanged}) {
    connect(&workspace_, field, this, &Sidebar::follow);
  }
  for (auto field : {&Workspace::storageChanged, &Workspace::collectionsChanged}) {
    connect(&workspace_, field, this, &Sidebar::followSources);
  }
  connect(&accountModel_, &Account::credentialsChanged, this, &Sidebar::follow);
  // Signals report only later changes, so the initial state is brought in by hand.
  follow();
  followSources();
}

void Sidebar::buildNavigation() {
  auto* section = new QWidget(this);
  auto* layout = stack(section, 2, {10, 12, 10, 12});
  layout->addWidget(new Heading(QStringLiteral("本机图库"), section));
  allPhotos_ = new SidebarItem(QStringLiteral("全部照片"), "photo.on.rectangle", section);
  connect(allPhotos_, &SidebarItem::clicked, this, [this] {
    // follow() does not disable this row, so the condition is tested at the click, which is
    // otherwise ignored. The cloud rows below call navigate() without such a test.
    if (!workspace_.cropping() && workspace_.canInteract()) {
      workspace_.scope(ostrel::Scope::all());
    }
  });
  layout->addWidget(allPhotos_);
  layout->addSpacing(8);
  layout->addWidget(new Heading(QStringLiteral("云端"), section));
  for (std::size_t index = 0; index < cloudPages.size(); ++index) {
    const CloudPage& cloud = cloudPages[index];
    const QString title = QString::fromUtf8(cloud.title);
    auto* item = new SidebarItem(title, cloud.symbol, section);
    item->setHelp(title + QStringLiteral("  ") + pageKey(cloud.page));
    connect(item, &SidebarItem::clicked, this,
            [this, page = cloud.page] { workspace_.navigate(page); });
    layout->addWidget(item);
    cloud_[index] = item;
  }
  static_cast<QVBoxLayout*>(this->layout())->addWidget(section);
}

void Sidebar::buildBottom() {
  auto* section = new QWidget(this);
  auto* layout = stack(section, 2, {10, 10, 10, 10});
  addPhotos_ = new SidebarItem(QStringLiteral("添加照片"), "plus.circle", section);
  addPhotos_->setHelp(QStringLiteral("添加照片或文件夹  ") + Shortcut::legend(Shortcut::add));
  connect(addPhotos_, &SidebarItem::clicked, this, [this] { workspace_.choose(false); });
  layout->addWidget(addPhotos_);

  commands_ = new QWidget(section);
  auto* row = new QHBoxLayout(commands_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  account_ = new SidebarItem(QStringLiteral("账号"), "person.crop.circle", commands_);
  connect(account_, &SidebarItem::clicked, this, [this] { workspace_.setShowAccount(true); });
  settings_ = new SidebarItem(QString(), "gearshape", commands_);
  settings_->setFixedSize(int(SidebarRow::height), int(SidebarRow::height));
  settings_->setAccessibleName(QStringLiteral("设置"));
  settings_->setHelp(QStringLiteral("设置  ") +
                     QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText));
  connect(settings_, &SidebarItem::clicked, this, [this] { workspace_.setShowPreferences(true); });
  row->addWidget(account_, 1);
  row->addWidget(settings_);
  layout->addWidget(commands_);
  static_cast<QVBoxLayout*>(this->layout())->addWidget(section);
}

// Gives null for a page without a cloud row, such as the library.
SidebarItem* Sidebar::cloudItem(DeskPage page) const {
  for (std::size_t index = 0; index < cloudPages.size(); ++index) {
    if (cloudPages[index].page == page) {
      return cloud_[index];
    }
  }
  return nullptr;
}

SourceList* Sidebar::sources() const {
  // isVisibleTo() asks whether `middle_` would show if the sidebar did, so the answer is also
  // right before the window is on screen; isVisible() would be false then.
  return middle_->isVisibleTo(this) ? sources_ : nullptr;
}

void Sidebar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. Skipping them here and in hideEvent() keeps start() and stop() paired and the watch
  // running while minimized.
  if (!event->spontaneous()) {
    volumes_.start();
  }
}

void Sidebar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) {
    volumes_.stop();
  }
}

void Sidebar::follow() {
  const bool library = workspace_.page() == DeskPage::library;
  // Marks fade only where someone can see them move.
  const bool animated = isVisible();
  // The scope can still be all photos while a cloud page is open; testing the page as well keeps
  // this row and a cloud row from being marked together.
  allPhotos_->setSelected(library && workspace_.selection().scope == ostrel::Scope::all(),
                          animated);
  allPhotos_->setCount(workspace_.photos().size());
  for (std::size_t index = 0; index < cloudPages.size(); ++index) {
    cloud_[index]->setSelected(workspace_.page() == cloudPages[index].page, animated);
  }
  addPhotos_->setVisible(library);
  addPhotos_->setEnabled(workspace_.canAct());
  // Disabling the container disables the account and settings rows inside it, under the same
  // condition that the click on all photos tests.
  commands_->setEnabled(!workspace_.cropping() && workspace_.canInteract());
  account_->setTitle(accountModel_.credentials() ? accountModel_.displayName()
                                                 : QStringLiteral("账号"));
}

void Sidebar::followSources() {
  const bool any = !workspace_.storage().empty() || !workspace_.collections().empty();
  // Exactly one of the two is visible; one storage location or one collection is enough for the
  // list.
  middle_->setVisible(any);
  filler_->setVisible(!any);
}

} // namespace pelorin
