/*
 * Connects a guide picker, an opacity slider and a size label to a shared crop session. User input
 * is written straight to the session, and its changed signal runs refresh, which copies the
 * session's state back into the controls. Guards on both paths keep that round trip from feeding
 * on itself or altering values by rounding. Without a session the bar is disabled and the size
 * hidden.
 */
#include "pelorin/develop/crop/CropBar.hpp"

#include "pelorin/develop/crop/CropChoice.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <cmath>

namespace pelorin {

namespace {

// The slider works in hundredths of the opacity.
constexpr int sliderSteps = 100;

// The session must already know its input size, which is dereferenced unchecked; refresh tests for
// it first. Fractions are cut off, not rounded, so a frame 3999.9 wide reads 3999.
QString outputSize(const CropSession& session) {
  const ostrel::CropGeometry geometry(*session.inputSize(), session.proposed());
  const auto whole = [](double value) {
    return QString::fromStdString(NumberText::fixed(std::trunc(value), 0));
  };
  return whole(geometry.pixelFrame.width()) + QStringLiteral(" × ") +
         whole(geometry.pixelFrame.height()) + QStringLiteral(" px");
}

QWidget* shortRule(QWidget* parent) {
  auto* rule = new QWidget(parent);
  rule->setFixedSize(1, 16);
  // A plain widget paints no background by default; filling it with the window colour is what
  // makes the line visible.
  rule->setAutoFillBackground(true);
  QPalette colours = rule->palette();
  colours.setColor(QPalette::Window, Palette::quaternary());
  rule->setPalette(colours);
  return rule;
}

} // namespace

CropBar::CropBar(QWidget* parent)
    : QWidget(parent), guides_(new CropChoice(QStringLiteral("辅助线"), this)),
      mask_(new QSlider(Qt::Horizontal, this)), pixels_(new QLabel(this)) {
  setFixedHeight(barHeight);
  QFont small = font();
  small.setPointSizeF(12);
  setFont(small);

  QStringList titles;
  // Titles are added in the order of allCropGuides, so an index in the picker is also an index in
  // that array. The handler below and refresh both depend on this.
  for (const CropGuide guide : allCropGuides) {
    const std::string_view title = rawValue(guide);
    titles << QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  }
  guides_->setTitles(titles);
  guides_->setFixedWidth(108);
  guides_->setToolTip(QStringLiteral("切换裁切辅助线  ") + Shortcut::legend(Shortcut::guide));
  connect(guides_, &CropChoice::picked, this, [this](int index) {
    if (session_) {
      session_->setGuide(allCropGuides[static_cast<std::size_t>(index)]);
    }
  });

  auto* maskTitle = SheetControls::secondaryLabel(QStringLiteral("框外遮罩"), this, small);
  mask_->setRange(0, sliderSteps);
  mask_->setFixedWidth(100);
  mask_->setFocusPolicy(Qt::TabFocus);
  mask_->setAccessibleName(QStringLiteral("框外遮罩"));
  connect(mask_, &QSlider::valueChanged, this, [this](int value) {
    // Writes only when the slider differs from the opacity as rounded to steps. An opacity of
    // 0.354 shows as 35, and a report of 35 must not turn it into 0.35.
    if (session_ && std::lround(session_->maskOpacity() * sliderSteps) != value) {
      session_->setMaskOpacity(double(value) / sliderSteps);
    }
  });

  // The interface font's digits are of equal width, so the size does not jitter under a drag.
  QFont digits = small;
  digits.setPointSizeF(11);
  pixels_->setFont(digits);
  pixels_->setTextFormat(Qt::PlainText);
  QPalette secondary = pixels_->palette();
  secondary.setColor(QPalette::WindowText, Palette::secondary());
  pixels_->setPalette(secondary);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);
  auto* guideGroup = new QHBoxLayout;
  guideGroup->setSpacing(6);
  guideGroup->addWidget(SheetControls::symbolLabel("grid", Palette::secondary(), this, 14));
  guideGroup->addWidget(guides_);
  row->addLayout(guideGroup);
  row->addWidget(shortRule(this));
  row->addWidget(maskTitle);
  row->addWidget(mask_);
  row->addSpacing(8);
  row->addStretch(1);
  row->addWidget(pixels_);
  // No session is set yet, so the bar starts out disabled with the size hidden.
  refresh();
}

void CropBar::setSession(std::shared_ptr<CropSession> session) {
  if (session == session_) {
    return;
  }
  // Without this, changes of the previous session would go on refreshing a bar that shows another
  // one.
  disconnect(changed_);
  session_ = std::move(session);
  if (session_) {
    changed_ = connect(session_.get(), &CropSession::changed, this, &CropBar::refresh);
  }
  refresh();
}

void CropBar::refresh() {
  const bool open = session_ != nullptr;
  setEnabled(open);
  if (!open) {
    pixels_->hide();
    return;
  }
  const auto at = std::find(allCropGuides.begin(), allCropGuides.end(), session_->guide());
  guides_->setCurrent(static_cast<int>(at - allCropGuides.begin()));
  const int opacity = static_cast<int>(std::lround(session_->maskOpacity() * sliderSteps));
  // A handle being dragged is left alone so that it does not move under the pointer. Otherwise the
  // value is set with signals blocked, because this change comes from the session and must not be
  // written back to it.
  if (mask_->value() != opacity && !mask_->isSliderDown()) {
    const QSignalBlocker quiet(mask_);
    mask_->setValue(opacity);
  }
  pixels_->setVisible(session_->inputSize().has_value());
  // The text is rebuilt on every change while the size is known, as the output size follows the
  // proposed crop.
  if (session_->inputSize()) {
    pixels_->setText(outputSize(*session_));
  }
}

void CropBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0.16f, 0.16f, 0.16f));
}

} // namespace pelorin
