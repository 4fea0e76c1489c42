#include "pelorin/library/sheets/ShortcutSheet.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/widgets/Divider.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// A legend on its key cap: monospaced 12 px medium, padded 6 left and right, 21 high, on the
// quaternary fill with corners of 4.
class KeyCap final : public QLabel {
public:
  KeyCap(const QString& legend, QWidget* parent) : QLabel(legend, parent) {
    setObjectName(QStringLiteral("legend"));
    setTextFormat(Qt::PlainText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The desktop's fixed font may lack the arrows and the return sign (a Chinese monospaced
    // font draws them at half size): DejaVu Sans Mono, installed with the application, has them
    // all at full size; the fixed font stays behind it for anything else.
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), font.family()});
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    setFont(font);
    setContentsMargins(6, 0, 6, 0);
    setFixedHeight(21);
    setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Palette::primary());
    setPalette(palette);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::quaternary());
      painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    QLabel::paintEvent(event);
  }
};

// Each column's width: the inner width less the two gaps and the divider, halved.
constexpr int columnGap = 25;
constexpr int columnWidth =
    (ShortcutSheet::sheetWidth - 2 * ShortcutSheet::padding - 2 * columnGap - 1) / 2;
constexpr int rowGap = 12;

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

} // namespace

ShortcutSheet::ShortcutSheet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("shortcuts"));
  setWindowTitle(QStringLiteral("键盘快捷键"));
  setFixedWidth(sheetWidth);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Palette::settingsSheet());
  setPalette(palette);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(padding, padding, padding, padding);
  root->setSpacing(20);
  root->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QHBoxLayout();
  QLabel* title = plainLabel(QStringLiteral("键盘快捷键"), this);
  QFont titleFont = title->font();
  titleFont.setPixelSize(17);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  done_ = new QPushButton(QStringLiteral("完成"), this);
  done_->setFocusPolicy(Qt::TabFocus);
  done_->setAutoDefault(false);
  // Escape closes the sheet exactly as this button does (QDialog rejects on Escape).
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(done_, 0, Qt::AlignVCenter);
  root->addLayout(header);

  const int inner = sheetWidth - 2 * padding;
  auto* body = new QHBoxLayout();
  body->setSpacing(columnGap);
  auto column = [&](std::size_t first, std::size_t second) {
    auto* stack = new QVBoxLayout();
    stack->setSpacing(22);
    stack->addWidget(section(first));
    stack->addWidget(section(second));
    stack->addStretch(1);
    return stack;
  };
  QWidget* divider = Divider::vertical(this);
  auto* left = column(0, 2);
  auto* right = column(1, 3);
  body->addLayout(left, 1);
  body->addWidget(divider);
  body->addLayout(right, 1);
  auto* bodyBox = new QWidget(this);
  bodyBox->setLayout(body);
  body->setContentsMargins(0, 0, 0, 0);
  bodyBox->setFixedWidth(inner);
  root->addWidget(bodyBox);
}

QWidget* ShortcutSheet::section(std::size_t index) {
  const Shortcut::Section& section = Shortcut::sections().at(index);
  auto* box = new QWidget(this);
  box->setObjectName(section.title);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  QLabel* title = plainLabel(section.title, box);
  QFont captionFont = title->font();
  captionFont.setPixelSize(11);
  captionFont.setWeight(QFont::DemiBold);
  title->setFont(captionFont);
  QPalette secondary = title->palette();
  secondary.setColor(QPalette::WindowText, Palette::secondary());
  title->setPalette(secondary);
  stack->addWidget(title);
  for (const Shortcut::Case member : section.members) {
    QLabel* name = plainLabel(Shortcut::title(member), box);
    name->setObjectName(QStringLiteral("title"));
    auto* cap = new KeyCap(Shortcut::legend(member), box);
    cap->setFixedWidth(cap->sizeHint().width());
    // A legend too long to share the column with its title goes under it, still right-aligned.
    const bool fits = name->sizeHint().width() + rowGap + cap->width() <= columnWidth;
    QBoxLayout* row = fits ? static_cast<QBoxLayout*>(new QHBoxLayout())
                           : static_cast<QBoxLayout*>(new QVBoxLayout());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(fits ? rowGap : 4);
    row->addWidget(name, 0, fits ? Qt::AlignVCenter : Qt::AlignLeft);
    if (fits) {
      row->addStretch(1);
    }
    row->addWidget(cap, 0, fits ? Qt::AlignVCenter : Qt::AlignRight);
    stack->addLayout(row);
  }
  return box;
}

} // namespace pelorin
