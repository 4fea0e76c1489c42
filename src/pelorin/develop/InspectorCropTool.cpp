/*
 * Lays out a disclosure button and a reset icon button in one row and passes their clicks on as
 * signals. A click changes nothing here by itself: the chevron and heading colour wait for the
 * owner to call setCropping, and the reset's enabled state for setResetEnabled.
 */
#include "pelorin/develop/InspectorCropTool.hpp"

#include "pelorin/develop/InspectorDisclosure.hpp"
#include "pelorin/develop/InspectorIconButton.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/widgets/HoverHighlight.hpp"

#include <QHBoxLayout>

namespace pelorin {

InspectorCropTool::InspectorCropTool(QWidget* parent)
    : QWidget(parent), button_(new InspectorDisclosure(QStringLiteral("裁切与旋转"), 8, this)),
      reset_(new InspectorIconButton("arrow.counterclockwise", QStringLiteral("重置裁切与旋转"),
                                     this)) {
  setFixedHeight(rowHeight);
  // Chip and tool tip share this one string, so they show the same key.
  const QString legend = Shortcut::legend(Shortcut::crop);
  button_->setLegend(legend, 4);
  button_->setFixedHeight(buttonHeight);
  button_->setToolTip(QStringLiteral("裁切与旋转  ") + legend);
  HoverHighlight::attach(button_, 0);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The stretch of 1 gives the button all the width the reset leaves.
  row->addWidget(button_, 1);
  row->addWidget(reset_);
  connect(button_, &QAbstractButton::clicked, this, &InspectorCropTool::clicked);
  connect(reset_, &QAbstractButton::clicked, this, &InspectorCropTool::resetClicked);
}

void InspectorCropTool::setCropping(bool cropping) {
  button_->setExpanded(cropping);
  button_->setTitleColour(cropping ? Palette::accent() : Palette::primary());
}

void InspectorCropTool::setResetEnabled(bool enabled) {
  reset_->setEnabled(enabled);
}

} // namespace pelorin
