/*
 * Shows the details of one photo and completes them once its image properties have been read in
 * the background. The constructor builds the widgets, shows what the catalog already knows and
 * starts load(), which stores either metadata_ or issue_ and calls showState() again. showState()
 * derives the whole display from these two fields: with neither set the read is still running. The
 * details grid is rebuilt from rows() each time, and the window height follows it.
 */
#include "pelorin/tools/PhotoInfo.hpp"

#include "pelorin/kit/Background.hpp"
#include "pelorin/kit/DateText.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/tools/PhotoThumbnail.hpp"
#include "pelorin/tools/TextFit.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pelorin {

namespace {

using namespace SheetControls;

constexpr int sheetWidth = 532;
constexpr int padding = 22;
// 532 - 2 × 22 = 488 points between the margins. The header and the grid both derive their text
// widths from this.
constexpr int contentWidth = sheetWidth - 2 * padding;
constexpr QSize thumbnailSize(128, 98);
constexpr int headerSpacing = 16;
constexpr int columnSpacing = 22;
// The details show at most this many lines of one value.
constexpr int valueLines = 2;

QFont nameFont() {
  QFont font = bodyFont(QFont::DemiBold);
  font.setPixelSize(15);
  return font;
}

// A missing value becomes an empty text, which rows() later removes together with its title.
QString text(const std::optional<std::string>& value) {
  return value ? QString::fromStdString(*value) : QString();
}

QString joined(const std::vector<ostrel::SharedText>& names) {
  QStringList texts;
  for (const ostrel::SharedText& name : names) {
    texts << QString::fromStdString(name);
  }
  return texts.join(QStringLiteral("、"));
}

} // namespace

PhotoInfo::PhotoInfo(Workspace& model, ostrel::Photo photo, QWidget* parent)
    : PhotoInfo(model, std::move(photo), PreviewCache::shared(), PreviewCache::memory(), parent) {}

// The order matters: showState() needs the widgets from build(), and running it before load() puts
// the spinner and the catalog's own details on screen while the file is read.
PhotoInfo::PhotoInfo(Workspace& model, ostrel::Photo photo, PreviewCache& cache,
                     PreviewMemory<QImage>& memory, QWidget* parent)
    : CommandSheet(model, LibraryAction::info, parent), photo_(std::move(photo)) {
  setWindowTitle(QStringLiteral("照片信息"));
  setSurface(Palette::settingsSheet());
  build(cache, memory);
  showState();
  load(ostrel::CancelToken(stop_.get_token()));
}

// Requests the stop without waiting; the reading task works on its own copy of the photo.
PhotoInfo::~PhotoInfo() {
  stop_.request_stop();
}

// The current photo is copied into the sheet, so a later change of the selection does not alter
// what it shows.
QDialog* PhotoInfo::make(Workspace& model, QWidget* parent) {
  const ostrel::Photo* current = model.current();
  return current ? new PhotoInfo(model, *current, parent) : nullptr;
}

void PhotoInfo::build(PreviewCache& cache, PreviewMemory<QImage>& memory) {
  setFixedWidth(sheetWidth);

  thumbnail_ = new PhotoThumbnail(photo_, cache, memory, model().services().clock, this);
  thumbnail_->setFixedSize(thumbnailSize);
  // 488 - 128 - 16 = 344 points remain beside the thumbnail for the name, which is fitted to two
  // lines; its tool tip holds the whole name.
  const int textWidth = contentWidth - thumbnailSize.width() - headerSpacing;
  auto* name =
      plainLabel(fitLines(QString::fromStdString(photo_.name()), nameFont(), textWidth, valueLines),
                 this, nameFont());
  name->setToolTip(Qt::convertFromPlainText(QString::fromStdString(photo_.name())));
  summary_ = secondaryLabel(QString(), this);
  issueText_ = plainLabel(QString(), this, bodyFont(), Palette::orange());
  issueText_->setWordWrap(true);
  exposure_ = plainLabel(QString(), this, bodyFont());
  spinner_ = new Spinner(this, 14);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(8);
  lines->addWidget(name);
  lines->addWidget(summary_);
  lines->addWidget(issueText_);
  lines->addWidget(exposure_);
  lines->addWidget(spinner_);
  auto* header = new QHBoxLayout();
  header->setSpacing(headerSpacing);
  header->addWidget(thumbnail_, 0, Qt::AlignVCenter);
  header->addLayout(lines, 1);

  // The grid has a widget of its own, which is the parent of the labels that fillGrid() deletes
  // and makes anew.
  gridBox_ = new QWidget(this);
  grid_ = new QGridLayout(gridBox_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(columnSpacing);
  grid_->setVerticalSpacing(11);

  copy_ = pushButton(QStringLiteral("复制路径"), this);
  reveal_ = pushButton(QStringLiteral("在文件管理器中显示"), this);
  auto* finished = pushButton(QStringLiteral("完成"), this);
  connect(copy_, &QPushButton::clicked, this, &PhotoInfo::copyPath);
  connect(reveal_, &QPushButton::clicked, this, &PhotoInfo::reveal);
  connect(finished, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(copy_);
  buttons->addWidget(reveal_);
  buttons->addStretch(1);
  buttons->addWidget(finished);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(17);
  column->addLayout(header);
  column->addWidget(divider(this));
  column->addWidget(gridBox_);
  column->addWidget(divider(this));
  column->addLayout(buttons);
}

// Collects the grid's rows in display order. Before the read ends, or after it failed, only the
// catalog's own values are there: collections, keywords and path.
std::vector<std::pair<QString, QString>> PhotoInfo::rows() const {
  std::vector<std::pair<QString, QString>> all;
  if (metadata_) {
    // The capture time reads like every other date of the window; a text of another form is
    // shown as it is.
    const std::optional<QString> captured =
        metadata_->captured ? DateText::captureTime(*metadata_->captured) : std::nullopt;
    all.emplace_back(QStringLiteral("拍摄时间"), captured.value_or(text(metadata_->captured)));
    all.emplace_back(QStringLiteral("相机"), text(metadata_->camera));
    all.emplace_back(QStringLiteral("镜头"), text(metadata_->lens));
    all.emplace_back(QStringLiteral("色彩空间"), text(metadata_->profile));
  }
  all.emplace_back(QStringLiteral("集合"), joined(photo_.collections));
  all.emplace_back(QStringLiteral("关键词"), joined(photo_.keywords));
  all.emplace_back(QStringLiteral("原片位置"), QString::fromStdString(photo_.path));
  // Dropping empty values in one place lets the lines above add each row without a test, so a
  // photo without keywords simply has no such row.
  std::erase_if(all, [](const auto& row) { return row.second.isEmpty(); });
  return all;
}

// Joins kind, pixel size and file size, as far as they are known. A file "a.cr3" of 6000 × 4000
// pixels without a stamp gives "CR3  ·  6000 × 4000".
QString PhotoInfo::summary() const {
  QStringList parts;
  std::string extension = photo_.url().extension().string();
  if (!extension.empty()) {
    // The extension comes with its leading dot, ".cr3", which is cut off here; erasing is guarded
    // by the test for an empty one.
    extension.erase(0, 1);
  }
  parts << QString::fromStdString(extension).toUpper();
  if (metadata_ && metadata_->dimensions) {
    parts << QString::fromStdString(*metadata_->dimensions);
  }
  if (photo_.stamp) {
    parts << QString::fromStdString(
        NumberText::fileSize(static_cast<std::int64_t>(photo_.stamp->bytes)));
  }
  // A file without an extension has added an empty part, which would otherwise leave a separator
  // at the start.
  parts.removeAll(QString());
  return parts.join(QStringLiteral("  ·  "));
}

void PhotoInfo::copyPath() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString path = QString::fromStdString(photo_.path);
  // Cleared first so that the same path left from an earlier copy is not taken for a new success
  // by the comparison below.
  clipboard->clear();
  clipboard->setText(path);
  // setText() reports no failure, so the text is read back. The button says "已复制" only when it
  // matches and returns to its first title when a later copy fails.
  copied_ = clipboard->text() == path;
  copy_->setText(copied_ ? QStringLiteral("已复制") : QStringLiteral("复制路径"));
}

void PhotoInfo::reveal() {
  // The button is disabled in this state too, but the method is public and can be called without
  // it.
  if (issue_) {
    return;
  }
  // Nothing to await: a desktop without a file manager simply shows nothing.
  model().services().reveal->reveal(photo_.url());
}

// Reads the properties and forms the texts in the background task, then continues here with the
// outcome. A cancelled read ends without a change or a signal; an error leaves metadata_ empty and
// puts its message into issue_.
QCoro::Task<> PhotoInfo::load(ostrel::CancelToken token) {
  const QPointer<PhotoInfo> self(this);
  auto reading = Async::run(
      [photo = photo_, token] { return PhotoMetadata(photo.readImageProperties(token)); });
  try {
    PhotoMetadata metadata = co_await Async::take(std::move(reading), this);
    if (!self || token.cancelled()) {
      co_return;
    }
    metadata_ = std::move(metadata);
  } catch (const ostrel::Cancelled&) {
    co_return;
  } catch (const ostrel::OstrelError& error) {
    issue_ = QString::fromStdString(error.message);
  } catch (const std::exception&) {
    issue_ = QStringLiteral("无法读取照片信息");
  }
  showState();
  Q_EMIT loaded();
}

// Safe to repeat: each widget is set from the fields anew, including those to be hidden. An issue
// hides the exposure line and the spinner and disables the reveal button, but leaves copying
// available.
void PhotoInfo::showState() {
  summary_->setText(summary());
  issueText_->setText(issue_.value_or(QString()));
  issueText_->setVisible(issue_.has_value());
  const bool exposure = !issue_ && metadata_ && metadata_->exposure;
  exposure_->setText(exposure ? QString::fromStdString(*metadata_->exposure) : QString());
  exposure_->setVisible(exposure);
  spinner_->setVisible(!issue_ && !metadata_);
  reveal_->setEnabled(!issue_);
  fillGrid();
  // Comes after fillGrid(), because the number and height of the rows decide the height; only the
  // width is fixed.
  adjustSize();
}

void PhotoInfo::fillGrid() {
  // takeAt() hands over the layout item but does not delete its widget. Without the first delete
  // the old labels would stay visible as children of gridBox_.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::vector<std::pair<QString, QString>> shown = rows();
  int titleWidth = 0;
  // The widest title shown sets the first column, so the room for values changes with the rows
  // present.
  for (const auto& [title, value] : shown) {
    titleWidth = std::max(titleWidth, QFontMetrics(bodyFont()).horizontalAdvance(title));
  }
  // With a widest title of 60 points, 488 - 60 - 22 = 406 points remain for a value.
  const int valueWidth = contentWidth - titleWidth - columnSpacing;
  int line = 0;
  for (const auto& [title, value] : shown) {
    grid_->addWidget(secondaryLabel(title, gridBox_), line, 0, Qt::AlignTop | Qt::AlignLeft);
    QLabel* content =
        plainLabel(fitLines(value, bodyFont(), valueWidth, valueLines), gridBox_, bodyFont());
    // The label may hold a shortened text; the tool tip keeps the whole value, escaped so that it
    // is not read as markup.
    content->setToolTip(Qt::convertFromPlainText(value));
    makeSelectable(content);
    grid_->addWidget(content, line, 1, Qt::AlignTop | Qt::AlignLeft);
    ++line;
  }
  grid_->setColumnStretch(1, 1);
}

} // namespace pelorin
