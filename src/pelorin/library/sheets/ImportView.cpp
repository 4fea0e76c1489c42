/*
 * Shows a scanned import for confirmation and passes the user's choices to the workspace. The
 * constructor builds the sheet once from its own copy of the request, with the root list, the
 * warnings and the empty text only where that request calls for them. After that followWork()
 * keeps the buttons and the busy line in step with the workspace. It also decides whether the
 * cancel button is enabled, and reject() relies on that state. Choosing a folder does not alter
 * the sheet: the workspace is asked to inspect the same files again with a changed mapping.
 */
#include "pelorin/library/sheets/ImportView.hpp"

#include "pelorin/kit/FileChooser.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int sheetWidth = 540;
constexpr int padding = 24;
constexpr int spacing = 16;
// An assumed height, used only to size the list; the rows themselves are not forced to it.
constexpr int rootRowHeight = 48;
constexpr int rootListMaximum = 150;
constexpr int warningsMaximum = 84;

QString pathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

ElidedLabel* elided(const QString& text, const QColor& color, QWidget* parent) {
  auto* label = new ElidedLabel(parent);
  label->setText(text);
  label->setColor(color);
  return label;
}

// A path on one line, shortened in the middle, with the whole path as its tooltip. Paths come
// from outside (a catalog's roots): the tooltip is plain text too.
ElidedLabel* pathLine(const QString& shown, const QString& path, const QColor& color,
                      QWidget* parent) {
  ElidedLabel* label = elided(shown, color, parent);
  label->setToolTip(Qt::convertFromPlainText(path, Qt::WhiteSpaceNoWrap));
  return label;
}

// The count's number in the title style (22 px, medium) with digits of equal width, above its
// caption.
QWidget* countCell(std::size_t number, const QString& caption, QWidget* parent) {
  auto* cell = new QWidget(parent);
  auto* column = SheetControls::column(cell, 4);
  QFont numberFont = bodyFont(QFont::Medium);
  numberFont.setPixelSize(22);
  numberFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  // The cast picks the same overload of QString::number whatever integer type std::size_t is on
  // the platform.
  column->addWidget(plainLabel(QString::number(static_cast<qulonglong>(number)), cell, numberFont));
  column->addWidget(secondaryLabel(caption, cell, captionFont()));
  return cell;
}

// A scroll area without a frame over the sheet's own background, its content as wide as it is.
QScrollArea* scrollArea(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // The content takes the viewport's width, so long text has to wrap or be shortened; the
  // horizontal bar is off and could not reveal the rest.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  area->setWidget(content);
  return area;
}

} // namespace

ImportView::ImportView(Workspace& model, ImportRequest item, QWidget* parent)
    : QDialog(parent), model_(model), item_(std::move(item)) {
  // Set before build(), because heading() reads the title back through windowTitle().
  setWindowTitle(item_.isCatalog() ? QStringLiteral("从 Lightroom Classic 导入")
                                   : QStringLiteral("添加到图库"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(sheetWidth);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Palette::window());
  setPalette(colours);
  build();
  connect(&model_, &Workspace::busyChanged, this, &ImportView::followWork);
  connect(&model_, &Workspace::localTaskChanged, this, &ImportView::followWork);
  // The signals report only later changes, so the first state needs a direct call. It must come
  // after build(): the spinner, the busy text and both buttons are null until actionRow() has run.
  followWork();
}

void ImportView::build() {
  auto* column = SheetControls::column(this, spacing);
  column->setContentsMargins(padding, padding, padding, padding);
  // The layout holds the sheet at its size hint, so the height follows the content. The width then
  // comes from the items, fixed at the end of this method: 492 plus two paddings of 24 gives 540.
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->addWidget(heading());

  // A single item is named by its path, with a tooltip; any other number gives a count without
  // one, such as "已选 3 个项目".
  const QString source = item_.files.size() == 1
                             ? pathText(item_.files.front())
                             : QStringLiteral("已选 ") +
                                   QString::number(static_cast<qulonglong>(item_.files.size())) +
                                   QStringLiteral(" 个项目");
  auto* sourceLine = item_.files.size() == 1 ? pathLine(source, source, Palette::secondary(), this)
                                             : elided(source, Palette::secondary(), this);
  sourceLine->setObjectName(QStringLiteral("source"));
  column->addWidget(sourceLine);
  column->addWidget(divider(this));
  column->addWidget(counts());

  const bool catalog = item_.isCatalog();
  auto* note = secondaryLabel(
      catalog ? QStringLiteral("只读导入。Adobe 调色、虚拟副本和智能集合规则不会迁移。")
              : QStringLiteral("引用原位置，保留原文件。"),
      this);
  note->setWordWrap(true);
  column->addWidget(note);
  // Roots are listed for a catalog only. Otherwise, or when the catalog has none, roots_ stays
  // null, just as warnings_ does without warnings.
  if (catalog && !item_.batch.roots.empty()) {
    makeRootList(column);
  }
  if (!item_.batch.warnings.empty()) {
    makeWarnings(column);
  }
  // An empty batch still gets its sheet, so that the counts and warnings can be read; followWork()
  // keeps the import button disabled for it.
  if (item_.batch.photos.empty()) {
    auto* none = secondaryLabel(QStringLiteral("未找到可导入的照片"), this);
    none->setObjectName(QStringLiteral("empty"));
    column->addWidget(none);
  }
  column->addWidget(divider(this));
  column->addWidget(actionRow());
  // Every item is as wide as the sheet's content.
  for (int index = 0; index < column->count(); ++index) {
    // widget() is null for a spacer or a nested layout; such an item is passed over.
    if (QWidget* widget = column->itemAt(index)->widget()) {
      widget->setFixedWidth(sheetWidth - 2 * padding);
    }
  }
}

QWidget* ImportView::heading() {
  const bool catalog = item_.isCatalog();
  auto* box = new QWidget(this);
  auto* line = row(box, 8);
  QFont font = titleFont();
  line->addWidget(symbolLabel(catalog ? Symbol("books.vertical") : Symbol("photo.stack"),
                              Palette::primary(), box, 20));
  auto* title = plainLabel(windowTitle(), box, font);
  title->setObjectName(QStringLiteral("heading"));
  line->addWidget(title);
  line->addStretch(1);
  return box;
}

// The first three numbers come from the preview and the last from the batch. They are written once
// and not refreshed, since a new scan arrives as a new request with its own sheet.
QWidget* ImportView::counts() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("counts"));
  auto* line = row(box, 28);
  line->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  line->addWidget(countCell(item_.preview.added, QStringLiteral("新增"), box));
  line->addWidget(countCell(item_.preview.existing, QStringLiteral("已存在"), box));
  line->addWidget(countCell(item_.preview.missing, QStringLiteral("原片缺失"), box));
  line->addWidget(countCell(item_.batch.skipped, QStringLiteral("跳过"), box));
  line->addStretch(1);
  return box;
}

// A root with an entry in the mapping gets a second line with the chosen folder; one without shows
// its own path alone. The row's object name is the root's text, so a row can be looked up by its
// root.
QWidget* ImportView::rootRow(const std::string& root, QWidget* parent) {
  const QString rootText = QString::fromStdString(root);
  auto* box = new QWidget(parent);
  box->setObjectName(rootText);
  auto* line = row(box, 8);
  auto* paths = new QVBoxLayout();
  paths->setContentsMargins(0, 0, 0, 0);
  paths->setSpacing(3);
  paths->addWidget(pathLine(rootText, rootText, Palette::primary(), box));
  if (const auto chosen = item_.mapping.find(root); chosen != item_.mapping.end()) {
    const QString folder = pathText(chosen->second);
    paths->addWidget(pathLine(QStringLiteral("→ ") + folder, folder, Palette::secondary(), box));
  }
  line->addLayout(paths, 1);
  auto* choose = pushButton(QStringLiteral("指定文件夹…"), box);
  choose->setAutoDefault(false);
  // The handler holds its own copy of the root's text and does not depend on the reference passed
  // in.
  connect(choose, &QPushButton::clicked, this, [this, root] { chooseFolder(root); });
  line->addWidget(choose);
  return box;
}

void ImportView::makeRootList(QLayout* column) {
  // Made without a parent: setWidget() in scrollArea() hands it to the area, which then deletes
  // it.
  auto* content = new QWidget();
  auto* rows = SheetControls::column(content, 8);
  for (const std::string& root : item_.batch.roots) {
    rows->addWidget(rootRow(root, content));
  }
  rows->addStretch(1);
  roots_ = scrollArea(content, this);
  roots_->setObjectName(QStringLiteral("roots"));
  // Two roots give 96 px and three give 144. Four would need 192, so the list stops at 150 and
  // scrolls.
  const std::size_t wanted = rootRowHeight * item_.batch.roots.size();
  roots_->setFixedHeight(static_cast<int>(std::min<std::size_t>(wanted, rootListMaximum)));
  column->addWidget(roots_);
}

void ImportView::makeWarnings(QLayout* column) {
  QStringList lines;
  for (const std::string& warning : item_.batch.warnings) {
    lines << QString::fromStdString(warning);
  }
  // One label holds all the warnings, one to a line, so a selection can run across several of
  // them.
  auto* text = plainLabel(lines.join(QLatin1Char('\n')), nullptr, calloutFont(), Palette::orange());
  text->setObjectName(QStringLiteral("warnings"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  makeSelectable(text);
  warnings_ = scrollArea(text, this);
  warnings_->setObjectName(QStringLiteral("warningsArea"));
  // Measured at 476 px, 16 less than the 492 px the area gets. Text that needs 40 px gets 40; text
  // that needs 200 gets 84 and scrolls.
  const int wanted = text->heightForWidth(sheetWidth - 2 * padding - 16);
  warnings_->setFixedHeight(std::min(wanted, warningsMaximum));
  column->addWidget(warnings_);
}

QWidget* ImportView::actionRow() {
  auto* box = new QWidget(this);
  auto* line = row(box, 8);
  spinner_ = new Spinner(box);
  line->addWidget(spinner_);
  busyText_ = secondaryLabel(QString(), box);
  busyText_->setObjectName(QStringLiteral("busy"));
  line->addWidget(busyText_);
  line->addStretch(1);
  cancel_ = pushButton(QStringLiteral("取消"), box);
  // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would take
  // Return away from the import button.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &ImportView::reject);
  line->addWidget(cancel_);
  import_ = pushButton(QStringLiteral("导入"), box);
  markAsDefault(import_);
  // The click only asks the workspace to import; nothing here closes the sheet.
  connect(import_, &QPushButton::clicked, this, [this] { model_.confirmImport(); });
  line->addWidget(import_);
  return box;
}

// Sets the whole busy state afresh from the workspace, so it can run any number of times and after
// either signal. While a job runs, the cancel button reads "停止扫描" and import is disabled.
void ImportView::followWork() {
  const bool busy = model_.busy().has_value();
  spinner_->setVisible(busy);
  busyText_->setVisible(busy);
  busyText_->setText(model_.busy().value_or(QString()));
  cancel_->setText(busy ? QStringLiteral("停止扫描") : QStringLiteral("取消"));
  const auto& task = model_.localTask();
  // Once the task has been told to stop, a second request is of no use, so the button stays
  // disabled until the task is replaced or gone.
  cancel_->setEnabled(!(task && task->isCancelled()));
  import_->setEnabled(!item_.batch.photos.empty() && !busy);
}

// Reached from the cancel button, Escape and the close button alike. With a stop already under way
// it does nothing; with a job running it asks for the stop and leaves the sheet open; only an idle
// workspace lets the request go.
void ImportView::reject() {
  if (!cancel_->isEnabled()) {
    return;
  }
  if (model_.busy()) {
    model_.cancelWork();
    return;
  }
  // Clearing the request may close or even delete this sheet during the call, so the pointer is
  // checked before any member is used. When LibrarySheets has closed it, the sheet is already
  // hidden and must not be rejected a second time.
  const QPointer<ImportView> self(this);
  model_.setRequest(std::nullopt);
  // The window closes the sheet when the request goes; shown alone, it closes itself.
  if (self && isVisible()) {
    QDialog::reject();
  }
}

void ImportView::chooseFolder(const std::string& root) {
  ChooserRequest request;
  request.title = QStringLiteral("指定文件夹");
  request.prompt = QStringLiteral("关联");
  request.files = false;
  request.folders = true;
  const std::vector<std::filesystem::path> chosen = model_.services().chooser->choose(request);
  // An empty result means that nothing was chosen: the mapping stays as it is and no new scan
  // starts.
  if (chosen.empty()) {
    return;
  }
  // Works on a copy, so this sheet goes on showing the request it was made with. Folders chosen
  // earlier for other roots are carried along, and a new choice for the same root replaces the old
  // one.
  std::map<std::string, std::filesystem::path> mapping = item_.mapping;
  mapping[root] = chosen.front();
  model_.inspect(item_.files, std::move(mapping));
}

} // namespace pelorin
