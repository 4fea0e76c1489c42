/*
 * Stacks a histogram, sections of adjustment rows and the copy, paste and crop buttons in a
 * scrolling column. The rows share one recipe binding, handed out by setRecipe(), and report
 * previews through one callback that receives the row's parameter as well. refresh() compares each
 * row's values with those it last showed, kept in shownValues_ at the same index as in rows_, and
 * updates only the rows that differ. setRecipe() sizes that list, so it has to run before
 * refresh().
 */
#include "pelorin/develop/QuickInspector.hpp"

#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pelorin {

// The RGB histogram: three translucent curves over a dark well, scaled to the tallest count
// (ignoring the two end bins, which clipped pixels would otherwise dwarf the rest with).
class QuickInspector::HistogramGraph : public QWidget {
public:
  explicit HistogramGraph(QWidget* parent) : QWidget(parent) {
    setFixedHeight(84);
    setAccessibleName(QStringLiteral("直方图"));
  }

  // Histograms are compared by content, so setting an equal one causes no repaint.
  void setHistogram(const std::optional<Histogram>& histogram) {
    if (histogram == histogram_) {
      return;
    }
    histogram_ = histogram;
    update();
  }
  const std::optional<Histogram>& histogram() const { return histogram_; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF well = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.28f));
    painter.drawRoundedRect(well, 6, 6);
    if (!histogram_) {
      return;
    }
    // Starting at 1 keeps the division below valid when the inner bins are all empty.
    int tallest = 1;
    for (const HistogramChannel& channel : *histogram_) {
      tallest = std::max(tallest, *std::max_element(channel.begin() + 1, channel.end() - 1));
    }
    const QRectF area = well.adjusted(6, 6, -6, -4);
    const QColor colours[3] = {QColor(255, 80, 80, 110), QColor(80, 220, 110, 110),
                               QColor(90, 150, 255, 110)};
    // Plus adds up overlapping colours, so the curves brighten where they coincide. The well is
    // painted before this, in the normal mode.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (std::size_t channel = 0; channel < 3; ++channel) {
      QPainterPath path(area.bottomLeft());
      for (int bin = 0; bin < 256; ++bin) {
        // The end bins took no part in finding the tallest count and may exceed it, hence the cap
        // at 1. The square root below lifts low counts: with a tallest of 400, a count of 100
        // gives a share of 0.25 and is drawn at half the height.
        const double share =
            std::min(1.0, (*histogram_)[channel][static_cast<std::size_t>(bin)] / double(tallest));
        // Dividing by 255 puts bin 0 on the left edge and bin 255 exactly on the right one.
        path.lineTo(area.left() + area.width() * bin / 255.0,
                    area.bottom() - area.height() * std::sqrt(share));
      }
      path.lineTo(area.bottomRight());
      path.closeSubpath();
      painter.setBrush(colours[channel]);
      painter.drawPath(path);
    }
  }

private:
  std::optional<Histogram> histogram_;
};

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont bold = label->font();
  bold.setBold(true);
  bold.setPointSizeF(11);
  label->setFont(bold);
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, Palette::secondary());
  label->setPalette(colours);
  return label;
}

QPushButton* button(const QString& text, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  made->setFocusPolicy(Qt::TabFocus);
  return made;
}

} // namespace

QuickInspector::QuickInspector(QWidget* parent)
    : QWidget(parent), histogram_(new HistogramGraph(this)),
      copy_(button(QStringLiteral("复制调整"), this)),
      paste_(button(QStringLiteral("粘贴调整"), this)),
      crop_(button(QStringLiteral("裁切与旋转"), this)) {
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(12, 12, 12, 12);
  column_->setSpacing(6);
  column_->addWidget(histogram_);
  column_->addSpacing(6);
  addSection(QStringLiteral("光线"), {Adjustment::exposure, Adjustment::contrast,
                                      Adjustment::highlights, Adjustment::shadows});
  addSection(QStringLiteral("色彩"),
             {Adjustment::warmth, Adjustment::tint, Adjustment::saturation});
  addSection(QStringLiteral("细节与暗角"),
             {Adjustment::denoise, Adjustment::sharpness, Adjustment::vignette});
  column_->addSpacing(10);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(copy_);
  buttons->addWidget(paste_);
  column_->addLayout(buttons);
  column_->addWidget(crop_);
  column_->addStretch(1);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget(), which switches the filling on. With either background filled,
  // the grey from paintEvent() would be covered.
  content->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  connect(copy_, &QPushButton::clicked, this, &QuickInspector::copyClicked);
  connect(paste_, &QPushButton::clicked, this, &QuickInspector::pasteClicked);
  connect(crop_, &QPushButton::clicked, this, &QuickInspector::cropClicked);
  updateEnabled();
}

// Appends a title and one row per parameter to the column. Adding a widget to the layout also
// hands it to the column's content widget, so the rows need no parent of their own here.
void QuickInspector::addSection(const QString& title,
                                std::initializer_list<Adjustment> parameters) {
  column_->addSpacing(4);
  column_->addWidget(sectionTitle(title, this));
  for (const Adjustment parameter : parameters) {
    auto* row = new AdjustmentRow(parameter);
    rows_.push_back(row);
    column_->addWidget(row);
    // preview_ is looked up when the row reports and not captured now, so setPreview() may come
    // after the rows are built or replace the callback later.
    row->setPreview([this, parameter](const ostrel::Uuid& id, std::optional<double> value) {
      if (preview_) {
        preview_(id, parameter, value);
      }
    });
  }
}

// Returns null for a parameter that has no row here.
AdjustmentRow* QuickInspector::row(Adjustment parameter) const {
  for (AdjustmentRow* row : rows_) {
    if (row->parameter() == parameter) {
      return row;
    }
  }
  return nullptr;
}

void QuickInspector::setRecipe(Binding<ostrel::Recipe> recipe) {
  recipe_ = recipe;
  // An empty entry equals no pair of values, so the next refresh() updates every row for the new
  // binding.
  shownValues_.assign(rows_.size(), std::nullopt);
  for (AdjustmentRow* row : rows_) {
    row->setRecipe(recipe);
  }
}

void QuickInspector::setPreview(Preview preview) {
  preview_ = std::move(preview);
}

void QuickInspector::refresh(const std::optional<ostrel::Recipe>& proposed) {
  // Only rows whose value changed are redrawn: under a drag that is the dragged row alone.
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    AdjustmentRow* row = rows_[index];
    // The key combines the row's parameter with its band and reads the same place from the
    // proposed and the bound recipe.
    const AdjustmentKey place = key(row->parameter(), row->band());
    const std::optional<double> shown =
        proposed ? std::optional(place.get(*proposed)) : std::nullopt;
    const double bound = recipe_ ? place.get(recipe_.get()) : 0;
    // Both values count, compared exactly. While the bound value is 0, a proposal moving from 0.5
    // to 0.6 changes the pair and redraws the row. When 0.6 is then stored and the proposal ends,
    // the pair goes from (0.6, 0) to (none, 0.6) and the row is redrawn again, now from the
    // recipe.
    const std::pair<std::optional<double>, double> now{shown, bound};
    if (shownValues_[index] == now) {
      continue;
    }
    shownValues_[index] = now;
    row->setProposed(shown);
    row->refresh();
  }
}

void QuickInspector::setUnavailable(bool unavailable) {
  if (unavailable == unavailable_) {
    return;
  }
  unavailable_ = unavailable;
  updateEnabled();
}

void QuickInspector::setPasteAvailable(bool available) {
  if (available == pasteAvailable_) {
    return;
  }
  pasteAvailable_ = available;
  updateEnabled();
}

// Pasting needs both conditions: an editable recipe without anything to paste leaves only paste_
// disabled. The copy button is not touched here, so its state does not follow the availability.
void QuickInspector::updateEnabled() {
  for (AdjustmentRow* row : rows_) {
    row->setEnabled(!unavailable_);
  }
  paste_->setEnabled(!unavailable_ && pasteAvailable_);
  crop_->setEnabled(!unavailable_);
}

void QuickInspector::setHistogram(const std::optional<Histogram>& histogram) {
  histogram_->setHistogram(histogram);
}

const std::optional<Histogram>& QuickInspector::histogram() const {
  return histogram_->histogram();
}

void QuickInspector::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  Q_EMIT entered();
}

// The scroll area and its content leave their backgrounds unfilled, so this grey shows behind the
// rows.
void QuickInspector::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0.16f, 0.16f, 0.16f));
}

} // namespace pelorin
