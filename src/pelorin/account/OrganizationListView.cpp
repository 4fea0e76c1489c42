/*
 * Shows either the list of organizations or the members of one of them, as the model dictates. A
 * click on a row or on the back button only calls the model's showMembers; the view itself moves
 * when the model's changed signal runs refresh. That builds a new page if the face or the
 * organization differs, then fills the rows. The list and label pointers refer to the page built
 * last, so a page has to be built before they are filled.
 */
#include "pelorin/account/OrganizationListView.hpp"

#include "pelorin/account/AccountActivityModel.hpp"
#include "pelorin/account/AccountActivityText.hpp"
#include "pelorin/account/ActivityListView.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>

namespace pelorin {

using namespace SheetControls;

// The buttons start the model's operations without awaiting them (the model reports through its
// fields and is never left busy), as the user expects of a button.

namespace {

constexpr double slide = 12;

// The sign of the offset carries the direction: 12 on the way to the members, -12 on the way back
// to the list.
Motion::Page motion(bool selected) {
  return {.duration = 0.2, .initialOpacity = 0.36, .offset = selected ? slide : -slide};
}

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

// A whole row that acts as one plain button.
class RowButton : public QWidget {
public:
  RowButton(std::function<void()> action, QWidget* parent)
      : QWidget(parent), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
  }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
      action_();
      // A handled key stops here; the base class would ignore the event and so pass it on to the
      // parent.
      return;
    }
    QWidget::keyPressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // Dragging off the row before letting go cancels the click, as with an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      action_();
    }
  }

private:
  std::function<void()> action_;
};

} // namespace

OrganizationListView::OrganizationListView(AccountActivityModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  QVBoxLayout* layout = column(this, 0);
  stack_ = new PageTransition(motion(false), this);
  layout->addWidget(stack_);
  connect(&model_, &AccountActivityModel::changed, this, &OrganizationListView::refresh);
  // The first fill: the signal reports only later changes.
  refresh();
}

// Null both when nothing is selected and when the selected id is not in the list; refresh then
// shows the list. The pointer leads into the model's own list, so use it only until that list
// changes.
const AccountOrganization* OrganizationListView::shown(const AccountActivityModel& model) {
  if (!model.selected()) {
    return nullptr;
  }
  for (const AccountOrganization& organization : model.organizations()) {
    if (organization.id == *model.selected()) {
      return &organization;
    }
  }
  return nullptr;
}

// An empty list counts as empty only when the model is neither busy nor holding a failure;
// otherwise "nothing here" would be claimed before the answer is known.
bool OrganizationListView::emptyShown(bool empty) const {
  return empty && !model_.busy() && !model_.failure();
}

void OrganizationListView::refresh() {
  const AccountOrganization* organization = shown(model_);
  const Face face = organization ? Face::members : Face::list;
  // The face starts as none, so the first call always builds a page. Going from one organization
  // straight to another also builds one, while a change within the same organization keeps the
  // page and replaces only its text and rows.
  if (face != face_ || (organization && organization->id != shownId_)) {
    face_ = face;
    shownId_ = organization ? organization->id : std::string();
    stack_->setContent(organization ? buildMembers() : buildOrganizations());
  }
  const bool selected = model_.selected().has_value();
  // The motion is set before the value, so that the one in force when the value flips already has
  // the new direction.
  stack_->setStyle(motion(selected));
  stack_->setValue(selected);

  std::vector<QWidget*> rows;
  if (organization) {
    name_->setText(text(organization->name));
    count_->setText(QString::number(model_.members().size()) + QStringLiteral(" 位成员"));
    for (const OrganizationUser& member : model_.members()) {
      rows.push_back(memberRow(member));
    }
    list_->setEmptyShown(emptyShown(model_.members().empty()));
  } else {
    for (const AccountOrganization& each : model_.organizations()) {
      rows.push_back(organizationRow(each));
    }
    list_->setEmptyShown(emptyShown(model_.organizations().empty()));
  }
  list_->setRows(rows);
}

QWidget* OrganizationListView::buildOrganizations() {
  list_ = new ActivityListView(QStringLiteral("暂未加入组织"));
  // The header labels went with the members page; refresh touches them only while an organization
  // is shown, which means after buildMembers has set them again.
  name_ = nullptr;
  count_ = nullptr;
  return list_;
}

QWidget* OrganizationListView::buildMembers() {
  auto* page = new QWidget;
  QVBoxLayout* stack = column(page, 14);
  QHBoxLayout* header = row(nullptr, 8);
  QPushButton* back = textButton(QStringLiteral("组织"), page);
  back->setIcon(Icons::icon("chevron.left", Palette::accent()));
  back->setIconSize(QSize(12, 12));
  connect(back, &QPushButton::clicked, this, [this] { model_.showMembers(std::nullopt); });
  header->addWidget(back);
  name_ = plainLabel(QString(), page, headlineFont());
  // The name's own width is ignored and it takes what the button and the count leave, so a long
  // name cannot widen the page.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(name_, 1);
  count_ = secondaryLabel(QString(), page);
  header->addWidget(count_);
  stack->addLayout(header);
  list_ = new ActivityListView(QStringLiteral("暂无成员"), page);
  stack->addWidget(list_, 1);
  return page;
}

QWidget* OrganizationListView::organizationRow(const AccountOrganization& organization) {
  auto* line =
      new RowButton([this, id = organization.id] { model_.showMembers(id); }, list_->body());
  line->setAccessibleName(text(organization.name));
  QHBoxLayout* layout = row(line, 8);
  layout->setContentsMargins(0, 6, 0, 6);
  auto* texts = new QWidget(line);
  // Clicks on the texts fall through to the row, which acts on them.
  texts->setAttribute(Qt::WA_TransparentForMouseEvents);
  QVBoxLayout* lines = column(texts, 2);
  lines->addWidget(plainLabel(text(organization.name), texts, bodyFont(QFont::Medium)));
  if (organization.description && !organization.description->empty()) {
    QLabel* description = secondaryLabel(text(*organization.description), texts);
    description->setWordWrap(true);
    // At most two lines: with a line spacing of 16 the label stops at 32 pixels, however long the
    // text.
    description->setMaximumHeight(2 * description->fontMetrics().lineSpacing());
    lines->addWidget(description);
  }
  layout->addWidget(texts, 1);
  layout->addWidget(secondaryLabel(AccountActivityText::role(organization.role), line));
  layout->addWidget(symbolLabel("chevron.right", Palette::tertiary(), line, 12));
  return line;
}

QWidget* OrganizationListView::memberRow(const OrganizationUser& member) {
  auto* line = new QWidget(list_->body());
  QHBoxLayout* layout = row(line, 8);
  layout->setContentsMargins(0, 4, 0, 4);
  auto* texts = new QWidget(line);
  QVBoxLayout* lines = column(texts, 2);
  if (member.user.name && !member.user.name->empty()) {
    lines->addWidget(plainLabel(text(*member.user.name), texts));
  }
  QLabel* email = secondaryLabel(text(member.user.email), texts);
  // The address can be selected with the mouse, so these texts, unlike an organization's, keep
  // their mouse events.
  makeSelectable(email);
  lines->addWidget(email);
  layout->addWidget(texts, 1);
  if (const auto status = AccountActivityText::memberStatus(member.status)) {
    layout->addWidget(secondaryLabel(*status, line));
  }
  layout->addWidget(plainLabel(AccountActivityText::role(member.role), line));
  return line;
}

} // namespace pelorin
