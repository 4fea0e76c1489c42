/*
 * Asks for the title of a new memory and, when no organization is given, for cloud photos, then
 * has it created. Edits, picks and the CloudOperation's signals end in refresh(), which works out
 * texts, visibility and enabling from photos_, errorText_ and busy(). create() gives the operation
 * copies of the input, and createFor() awaits NewMemory::create() and passes the card to the
 * created callback. While the operation is busy, the user can neither edit nor dismiss the sheet.
 */
#include "pelorin/memories/NewMemorySheet.hpp"

#include "ostrel/base/Text.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"
#include "pelorin/memories/NewMemory.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QCloseEvent>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 22;
constexpr int spacing = 16;
constexpr int largeFieldHeight = 34;

// The creation behind "创建"; the card goes to the sheet while it is still there.
QCoro::Task<> createFor(QPointer<NewMemorySheet> sheet, Account* account, QString title,
                        std::optional<TimelineOrganization> organization,
                        std::vector<std::string> photos, NewMemorySheet::Created created,
                        ostrel::CancelToken token) {
  // An exception leaves from here and skips created. The sheet is tested after the wait because it
  // may have been deleted meanwhile; the memory then exists, but the callback is not called.
  FeedCard card = co_await NewMemory::create(*account, std::move(title), std::move(organization),
                                             std::move(photos), token);
  if (!sheet.isNull()) {
    created(std::move(card));
  }
}

// The cloud picker's save: the picks it hands over replace the sheet's.
QCoro::Task<> replacePicks(QPointer<NewMemorySheet> sheet, std::vector<std::string> ids) {
  if (!sheet.isNull()) {
    sheet->setPhotos(std::move(ids));
  }
  co_return;
}

} // namespace

// The organization argument is moved from before the body runs, so the body and heading() read
// organization_. operation_ must exist before refresh(), which asks it for busy().
NewMemorySheet::NewMemorySheet(Account& account, FeedPreviews& previews,
                               std::optional<TimelineOrganization> organization, Created created,
                               QWidget* parent)
    : QDialog(parent), account_(account), previews_(previews),
      organization_(std::move(organization)), created_(std::move(created)),
      operation_(new CloudOperation(this)) {
  setWindowModality(Qt::WindowModal);
  setWindowTitle(heading());
  QVBoxLayout* stack = sheetStack(this, sheetWidth, padding, spacing);
  stack->setAlignment(Qt::AlignLeft);

  QHBoxLayout* header = row(nullptr, 6);
  header->addWidget(symbolLabel(organization_ ? Symbol("building.2") : Symbol("lock"),
                                Palette::primary(), this),
                    0, Qt::AlignVCenter);
  heading_ = plainLabel(heading(), this, headlineFont());
  heading_->setWordWrap(true);
  header->addWidget(heading_, 1, Qt::AlignVCenter);
  stack->addLayout(header);

  title_ = textField(QStringLiteral("回忆标题"), this);
  title_->setPlaceholderText(QStringLiteral("回忆标题"));
  title_->setFont(bodyFont());
  title_->setFixedHeight(largeFieldHeight);
  title_->setFixedWidth(sheetWidth - 2 * padding);
  connect(title_, &QLineEdit::textChanged, this, &NewMemorySheet::refresh);
  stack->addWidget(title_);

  // An organization's memory starts empty and gets no photo row. pick_ and clear_ are not made
  // then, which is why refresh() tests them for null.
  if (!organization_) {
    QHBoxLayout* photoRow = row(nullptr);
    pick_ = tabOnly(pushButton(QString(), this));
    // Push buttons in a QDialog are auto-default; turning that off keeps Enter from pressing this
    // one in place of "创建".
    pick_->setAutoDefault(false);
    pick_->setIcon(Icons::icon("photo.stack", Palette::primary()));
    connect(pick_, &QPushButton::clicked, this, &NewMemorySheet::openPicker);
    photoRow->addWidget(pick_, 0, Qt::AlignVCenter);
    clear_ = tabOnly(linkButton(QStringLiteral("清空"), this));
    connect(clear_, &QPushButton::clicked, this, [this] { setPhotos({}); });
    photoRow->addWidget(clear_, 0, Qt::AlignVCenter);
    photoRow->addStretch(1);
    stack->addLayout(photoRow);
  }

  error_ = plainLabel(QString(), this, bodyFont(), Palette::orange());
  error_->setWordWrap(true);
  error_->setFixedWidth(sheetWidth - 2 * padding);
  makeSelectable(error_);
  stack->addWidget(error_);

  QHBoxLayout* buttons = row(nullptr);
  spinner_ = new Spinner(this);
  buttons->addWidget(spinner_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  cancel_ = tabOnly(pushButton(QStringLiteral("取消"), this));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &NewMemorySheet::reject);
  buttons->addWidget(cancel_);
  create_ = tabOnly(pushButton(QStringLiteral("创建"), this));
  markAsDefault(create_);
  connect(create_, &QPushButton::clicked, this, &NewMemorySheet::create);
  buttons->addWidget(create_);
  // The fixed width gives the stretch room to work, so the spinner sits at the left and the
  // buttons at the right.
  auto* buttonRow = new QWidget(this);
  buttonRow->setLayout(buttons);
  buttonRow->setFixedWidth(sheetWidth - 2 * padding);
  stack->addWidget(buttonRow);

  connect(operation_, &CloudOperation::busyChanged, this, &NewMemorySheet::refresh);
  connect(operation_, &CloudOperation::messageChanged, this, [this] {
    // A text stays until the next failure replaces it; a new start clears nothing.
    if (operation_->message()) {
      errorText_ = operation_->message();
      refresh();
    }
  });
  refresh();
}

NewMemorySheet::~NewMemorySheet() = default;

QString NewMemorySheet::heading() const {
  return organization_ ? QStringLiteral("新建回忆 · ") + QString::fromStdString(organization_->name)
                       : QStringLiteral("新建私人回忆");
}

CloudMemoryPickerSheet* NewMemorySheet::picker() const {
  return picker_;
}

bool NewMemorySheet::busy() const {
  return operation_->busy();
}

// Trims as NewMemory::create() does, so a title of blanks leaves "创建" disabled and does not fail
// after the press.
QString NewMemorySheet::trimmedTitle() const {
  return QString::fromStdString(ostrel::Text::trimmed(title_->text().toStdString()));
}

// The order matters: NewMemory::create() takes the first id as the cover. An empty list means a
// memory without photos.
void NewMemorySheet::setPhotos(std::vector<std::string> photos) {
  photos_ = std::move(photos);
  refresh();
}

// Three picks give "已选 3 张" and show "清空"; with none, the button invites a choice and "清空" is
// hidden. "创建" is kept out of the loop because it needs a title as well as an idle operation.
void NewMemorySheet::refresh() {
  const bool idle = !busy();
  if (pick_ != nullptr) {
    pick_->setText(photos_.empty()
                       ? QStringLiteral("选择云端照片…")
                       : QStringLiteral("已选 %1 张").arg(
                             QString::number(static_cast<qulonglong>(photos_.size()))));
    clear_->setVisible(!photos_.empty());
  }
  error_->setText(errorText_.value_or(QString()));
  error_->setVisible(errorText_.has_value());
  spinner_->setVisible(!idle);
  for (QWidget* control : {static_cast<QWidget*>(heading_), static_cast<QWidget*>(title_),
                           static_cast<QWidget*>(pick_), static_cast<QWidget*>(clear_),
                           static_cast<QWidget*>(error_), static_cast<QWidget*>(cancel_)}) {
    if (control != nullptr) {
      control->setEnabled(idle);
    }
  }
  create_->setEnabled(idle && !trimmedTitle().isEmpty());
}

// The picker is given the current picks because its save replaces the whole list. No ids are
// excluded, as there is no memory yet that could hold them.
void NewMemorySheet::openPicker() {
  if (busy() || organization_ || (picker_ && picker_->isVisible())) {
    return;
  }
  auto save = [sheet = QPointer<NewMemorySheet>(this)](std::vector<std::string> ids,
                                                       ostrel::CancelToken) {
    // Not a coroutine itself: it passes copies to one, so the closure need not outlive this call.
    return replacePicks(sheet, std::move(ids));
  };
  picker_ = new CloudMemoryPickerSheet(account_, previews_, trimmedTitle(), std::nullopt,
                                       std::move(save), photos_, this);
  connect(picker_, &QDialog::finished, picker_, &QObject::deleteLater);
  picker_->open();
}

void NewMemorySheet::create() {
  if (busy() || trimmedTitle().isEmpty()) {
    return;
  }
  // Title and photos are copied at the press, so the request does not follow later changes to the
  // sheet. The account stays a pointer and must outlive the request.
  Account* account = &account_;
  auto action = [sheet = QPointer<NewMemorySheet>(this), account, title = title_->text(),
                 organization = organization_, photos = photos_,
                 created = created_](ostrel::CancelToken token) {
    return createFor(sheet, account, title, organization, photos, created, std::move(token));
  };
  operation_->run(std::move(action));
}

// Escape and "取消" both arrive here. Ignoring them while busy keeps the sheet there for the
// creation's answer or its error text.
void NewMemorySheet::reject() {
  if (busy()) {
    return;
  }
  QDialog::reject();
}

void NewMemorySheet::closeEvent(QCloseEvent* event) {
  // The window's own close button sends a close event, so it needs the same guard as reject().
  if (busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

} // namespace pelorin
