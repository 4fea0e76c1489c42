/*
 * Joins title, slider and field to one parameter of a bound recipe. Slider and field share a
 * Binding whose reads go through value() and whose writes go through write(); a click on the title
 * writes zero by the same path. write() ends in refresh(), so all three parts show what the recipe
 * holds after an edit from any of them.
 */
#include "pelorin/develop/AdjustmentRow.hpp"

#include "pelorin/develop/AdjustmentField.hpp"
#include "pelorin/develop/AdjustmentSlider.hpp"
#include "pelorin/develop/AdjustmentTitle.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <utility>

namespace pelorin {

namespace {

// The value field sits in a box this much larger on each side, on a rounded dark backing.
constexpr int fieldPadding = 2;

} // namespace

AdjustmentRow::AdjustmentRow(Adjustment parameter, ostrel::ColorMixer::Band band, QWidget* parent)
    : QWidget(parent), parameter_(parameter), band_(band) {
  const QString name = QString::fromUtf8(rawValue(parameter));
  title_ = new AdjustmentTitle(name, this);
  title_->setToolTip(QStringLiteral("重置") + name);
  title_->setAccessibleName(QStringLiteral("重置") + name);
  slider_ = new AdjustmentSlider(parameter, this);
  slider_->setFixedHeight(24);
  field_ = new AdjustmentField(parameter, this);
  field_->setFixedSize(60, 18);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addWidget(slider_, 1, Qt::AlignVCenter);
  auto* box = new QHBoxLayout;
  // These margins leave room for the backing that paintEvent() draws around the field.
  box->setContentsMargins(fieldPadding, fieldPadding, fieldPadding, fieldPadding);
  box->addWidget(field_);
  row->addLayout(box);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  // The lambdas consult recipe_ at each call, so setRecipe() need not bind the slider and field
  // again. Until it is called, reads give 0 and writes do nothing.
  const Binding<double> value{
      .get = [this] { return this->value(); },
      .set = [this](const double& value) { write(value); },
  };
  slider_->setBinding(value);
  field_->setBinding(value);
  connect(title_, &QAbstractButton::clicked, this, [this] {
    // A parameter already at zero is not written, so the click causes no edit without a change.
    if (this->value() != 0) {
      write(0);
    }
  });
}

void AdjustmentRow::setRecipe(Binding<ostrel::Recipe> recipe) {
  recipe_ = std::move(recipe);
  refresh();
}

void AdjustmentRow::setProposed(std::optional<double> proposed) {
  slider_->setProposed(proposed);
}

void AdjustmentRow::setPreview(Preview preview) {
  field_->setPreview(std::move(preview));
}

void AdjustmentRow::refresh() {
  title_->setAtZero(value() == 0);
  slider_->refresh();
  field_->refresh();
}

void AdjustmentRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void AdjustmentRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

void AdjustmentRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, hovering_ ? 0.24f : 0.10f));
  // Grows the field's 60 by 18 pixels by 2 on each side, to 64 by 22. The row paints beneath its
  // children, so the backing lies behind the text.
  const QRectF box =
      QRectF(field_->geometry()).adjusted(-fieldPadding, -fieldPadding, fieldPadding, fieldPadding);
  painter.drawRoundedRect(box, 4, 4);
}

double AdjustmentRow::value() const {
  return recipe_ ? key(parameter_, band_).get(recipe_.get()) : 0;
}

void AdjustmentRow::write(double value) {
  if (!recipe_) {
    return;
  }
  // The binding carries whole recipes, so one value is changed in a fresh copy and the copy
  // written back; the other parameters keep what the owner holds now.
  ostrel::Recipe recipe = recipe_.get();
  key(parameter_, band_).set(recipe, value);
  recipe_.set(recipe);
  // The owner may have refused the edit: show what the recipe holds now.
  refresh();
}

void AdjustmentRow::setHovering(bool hovering) {
  // Repeated calls with the same state stop here, sparing the slider a call and the row a repaint.
  if (hovering == hovering_) {
    return;
  }
  hovering_ = hovering;
  slider_->setHovering(hovering);
  update();
}

} // namespace pelorin
