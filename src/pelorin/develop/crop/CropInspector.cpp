/*
 * Lays out the crop controls in one column and ties them to a shared crop session. Clicks and row
 * edits write to the session, and its changed signal runs refresh, which reads the titles, lock,
 * turn and row values back from it. The widgets outlive any one session: their handlers look up
 * session_ when they run and do nothing when it is null. The panel is enabled only while it has a
 * session with an input size and a picture that is not null.
 */
#include "pelorin/develop/crop/CropInspector.hpp"

#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/crop/CropChoice.hpp"
#include "pelorin/develop/crop/CropSurface.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

using ostrel::Recipe;

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString titleOf(CropAspect aspect) {
  const std::string_view title = rawValue(aspect);
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

// A flat button with a symbol and a title, for the level tool.
QPushButton* toolButton(Symbol symbol, const QString& title, QWidget* parent) {
  auto* button = SheetControls::tabOnly(new QPushButton(title, parent));
  button->setFlat(true);
  // Inside a dialog, an auto-default button could be pressed by Enter meant for another field.
  button->setAutoDefault(false);
  button->setIcon(Icons::icon(symbol, Palette::primary()));
  button->setIconSize(QSize(16, 16));
  button->setFixedHeight(26);
  button->setStyleSheet(
      QStringLiteral("QPushButton { border: none; border-radius: 5px; padding: 0 6px; }"
                     "QPushButton:hover { background: rgba(255,255,255,18); }"
                     "QPushButton:pressed { background: rgba(255,255,255,36); }"));
  return button;
}

} // namespace

// Builds every widget first, then connects them, and ends with applyLayout and refresh, which
// touch nearly all of them. preview_ is created inside previewBox_ and marginColumn_ inside
// margins_, so each container must be declared before its content in the class: members are
// initialised in declaration order.
CropInspector::CropInspector(QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), previewBox_(new QWidget(this)),
      preview_(new CropSurface(true, previewBox_)),
      aspects_(new CropChoice(QStringLiteral("比例"), this)),
      flip_(SheetControls::symbolButton("arrow.left.arrow.right", QStringLiteral("切换横竖构图  X"),
                                        this)),
      lock_(SheetControls::symbolButton("lock.open", QStringLiteral("锁定比例"), this)),
      level_(toolButton("level", QStringLiteral("拉直"), this)), turnText_(new QLabel(this)),
      turnLeft_(SheetControls::symbolButton("rotate.left", QStringLiteral("向左旋转 90°"), this)),
      turnRight_(SheetControls::symbolButton("rotate.right", QStringLiteral("向右旋转 90°"), this)),
      marginsToggle_(toolButton("chevron.right", QStringLiteral("裁切边距"), this)),
      margins_(new QWidget(this)), marginColumn_(new QVBoxLayout(margins_)) {
  column_->setContentsMargins(0, 0, 0, 0);

  // A plain child widget does not paint its palette's window colour unless this is on; without it
  // the grey would not show.
  previewBox_->setAutoFillBackground(true);
  QPalette grey = previewBox_->palette();
  grey.setColor(QPalette::Window, QColor::fromRgbF(0.105f, 0.105f, 0.105f));
  previewBox_->setPalette(grey);
  auto* boxLayout = new QVBoxLayout(previewBox_);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  boxLayout->addWidget(preview_);
  // Only the grey box until the picture comes.
  preview_->hide();
  column_->addWidget(previewBox_);

  auto* ratioRow = new QHBoxLayout;
  ratioRow->setSpacing(6);
  auto* ratioTitle = SheetControls::secondaryLabel(QStringLiteral("比例"), this);
  ratioTitle->setFixedWidth(40);
  ratioRow->addWidget(ratioTitle);
  ratioRow->addWidget(aspects_);
  ratioRow->addStretch(1);
  ratioRow->addWidget(flip_);
  ratioRow->addWidget(lock_);
  column_->addLayout(ratioRow);

  column_->addWidget(adjustment(Adjustment::angle));

  auto* turnRow = new QHBoxLayout;
  turnRow->setSpacing(8);
  level_->setToolTip(QStringLiteral("沿水平线或垂直线拖动校直"));
  turnRow->addWidget(level_);
  turnRow->addStretch(1);
  // The interface font's digits are of equal width, so the text does not jitter as it turns.
  turnText_->setTextFormat(Qt::PlainText);
  SheetControls::setTextColor(turnText_, Palette::secondary());
  turnRow->addWidget(turnText_);
  turnRow->addWidget(turnLeft_);
  turnRow->addWidget(turnRight_);
  column_->addLayout(turnRow);

  column_->addWidget(SheetControls::divider(this));
  // The starting description, the right-pointing chevron and the hidden margins_ below all say
  // collapsed; setPrecision later changes the three together.
  marginsToggle_->setAccessibleDescription(QStringLiteral("已收起"));
  column_->addWidget(marginsToggle_, 0, Qt::AlignLeft);
  marginColumn_->setContentsMargins(0, 8, 0, 0);
  // Adding a row to this layout makes margins_ its parent, so hiding margins_ hides all four. They
  // are still in rows_ and are refreshed while hidden.
  for (const Adjustment parameter :
       {Adjustment::left, Adjustment::right, Adjustment::top, Adjustment::bottom}) {
    marginColumn_->addWidget(adjustment(parameter));
  }
  column_->addWidget(margins_);
  margins_->hide();

  // One title per aspect, in the order of allCropAspects, so the index that picked reports can be
  // used directly in that array. refresh must keep this order when it rewrites the titles.
  QStringList titles;
  for (const CropAspect aspect : allCropAspects) {
    titles << titleOf(aspect);
  }
  aspects_->setTitles(titles);
  connect(aspects_, &CropChoice::picked, this, [this](int index) {
    if (session_) {
      session_->setAspect(allCropAspects[static_cast<std::size_t>(index)]);
    }
  });
  connect(flip_, &QPushButton::clicked, this, [this] {
    if (session_) {
      session_->flipAspect();
    }
  });
  // Any aspect other than free counts as locked. Unlocking a preset therefore goes to free, and
  // locking again gives the current aspect, not the earlier preset.
  connect(lock_, &QPushButton::clicked, this, [this] {
    if (session_) {
      session_->setAspect(session_->aspect() == CropAspect::free ? CropAspect::current
                                                                 : CropAspect::free);
    }
  });
  connect(level_, &QPushButton::clicked, this, [this] {
    if (session_) {
      session_->setLeveling(!session_->leveling());
    }
  });
  connect(turnLeft_, &QPushButton::clicked, this, [this] {
    if (session_) {
      session_->setRecipe(turnedLeft(session_->recipe()));
    }
  });
  connect(turnRight_, &QPushButton::clicked, this, [this] {
    if (session_) {
      session_->setRecipe(turnedRight(session_->recipe()));
    }
  });
  connect(marginsToggle_, &QPushButton::clicked, this, [this] { setPrecision(!precision_); });
  applyLayout();
  refresh();
}

// Makes a row and records it in rows_, which is how row() finds it and refresh updates it. The
// caller still has to place it in a layout.
AdjustmentRow* CropInspector::adjustment(Adjustment parameter) {
  auto* row = new AdjustmentRow(parameter, ostrel::ColorMixer::Band::red, this);
  // The binding reads the session at each use, so a row needs no rewiring when the session is
  // replaced. Without a session it reads a default recipe. An edit passes through constrained,
  // together with the parameter that was edited, before it is stored.
  row->setRecipe(Binding<Recipe>{[this] { return session_ ? session_->recipe() : Recipe(); },
                                 [this, parameter](const Recipe& recipe) {
                                   if (session_) {
                                     session_->setRecipe(session_->constrained(recipe, parameter));
                                   }
                                 }});
  // The session may be gone by the time a typed value's end arrives: look it up then.
  row->setPreview([this, parameter](const ostrel::Uuid& id, std::optional<double> value) {
    if (session_) {
      session_->preview(id, parameter, value);
    }
  });
  rows_.push_back(row);
  return row;
}

// Gives null for a parameter that has no row here; only the angle and the four margins have one.
AdjustmentRow* CropInspector::row(Adjustment parameter) const {
  for (AdjustmentRow* row : rows_) {
    if (row->parameter() == parameter) {
      return row;
    }
  }
  return nullptr;
}

// Null is allowed and leaves the panel disabled.
void CropInspector::setSession(std::shared_ptr<CropSession> session) {
  if (session == session_) {
    return;
  }
  // The session is shared and may live on elsewhere, so its signal must be cut or the old one
  // would still trigger refresh. Disconnecting an empty or already broken connection does no harm.
  disconnect(changed_);
  session_ = std::move(session);
  preview_->setSession(session_);
  if (session_) {
    changed_ = connect(session_.get(), &CropSession::changed, this, &CropInspector::refresh);
  }
  refresh();
}

void CropInspector::setImage(const std::optional<QImage>& image) {
  const bool had = hasImage_;
  // An optional that holds a null QImage counts as no picture, so the preview hides and the grey
  // box shows.
  hasImage_ = image.has_value() && !image->isNull();
  preview_->setImage(hasImage_ ? *image : QImage());
  preview_->setVisible(hasImage_);
  // The rows follow the session's own changes; a new picture only matters when it comes or goes.
  if (had != hasImage_) {
    refresh();
  }
}

void CropInspector::setProcessed(std::optional<AdjustmentFrame> processed) {
  preview_->setProcessed(std::move(processed));
}

void CropInspector::setCompact(bool compact) {
  if (compact == compact_) {
    return;
  }
  compact_ = compact;
  applyLayout();
}

// Sets the measures that depend on compact_. The constructor and setCompact both use it, so the
// two sizes are defined only here; the bottom margin replaces the zero set at construction.
void CropInspector::applyLayout() {
  column_->setSpacing(compact_ ? 6 : 10);
  column_->setContentsMargins(0, 0, 0, compact_ ? 8 : 12);
  previewBox_->setFixedHeight(compact_ ? 84 : 126);
  marginColumn_->setSpacing(compact_ ? 0 : 6);
}

void CropInspector::setPrecision(bool expanded) {
  precision_ = expanded;
  margins_->setVisible(expanded);
  marginsToggle_->setIcon(
      Icons::icon(expanded ? Symbol("chevron.down") : Symbol("chevron.right"), Palette::primary()));
  marginsToggle_->setAccessibleDescription(expanded ? QStringLiteral("已展开")
                                                    : QStringLiteral("已收起"));
}

// Turns a ratio title to match the proposed box: with a box 200 wide and 300 tall, "3 × 2" would
// read "2 × 3". A square or wide box, a title without " × " or a session without an input size
// leaves the text as it is.
QString CropInspector::aspectTitle(CropAspect aspect, const CropSession& session) {
  const QString title = titleOf(aspect);
  const QString times = QStringLiteral(" × ");
  if (!session.inputSize() || !title.contains(times)) {
    return title;
  }
  const ostrel::CropGeometry geometry(*session.inputSize(), session.proposed());
  if (geometry.frame.height() <= geometry.frame.width()) {
    return title;
  }
  QStringList parts = title.split(times);
  std::reverse(parts.begin(), parts.end());
  return parts.join(times);
}

// Each margin moves with its picture edge in a counter-clockwise quarter turn. Left 1, top 2,
// right 3, bottom 4 become left 2, top 3, right 4, bottom 1. The copy is needed because the
// assignments overwrite values that later ones read.
Recipe CropInspector::turnedLeft(Recipe recipe) {
  const Recipe old = recipe;
  // Adding 3 is one step back without going negative: 0 becomes 3.
  recipe.rotation = (old.rotation + 3) % 4;
  recipe.left = old.top;
  recipe.right = old.bottom;
  recipe.top = old.right;
  recipe.bottom = old.left;
  return recipe;
}

// The inverse of turnedLeft: applied to its result, it restores the margins and a rotation from 0
// to 3. Here rotation 3 wraps to 0.
Recipe CropInspector::turnedRight(Recipe recipe) {
  const Recipe old = recipe;
  recipe.rotation = (old.rotation + 1) % 4;
  recipe.left = old.bottom;
  recipe.right = old.top;
  recipe.top = old.left;
  recipe.bottom = old.right;
  return recipe;
}

// Without a session the tool counts as not armed, so the accent colour does not linger after the
// session goes.
void CropInspector::updateLevel() {
  const bool armed = session_ && session_->leveling();
  const QColor tint = armed ? Palette::accent() : Palette::primary();
  level_->setIcon(Icons::icon("level", tint));
  SheetControls::setTextColor(level_, tint);
}

// The enabled state and the level tint are set before the early return because they must also be
// right without a session. The other controls then keep what they last showed, disabled.
void CropInspector::refresh() {
  setEnabled(session_ && session_->inputSize() && hasImage_);
  updateLevel();
  if (!session_) {
    return;
  }
  const CropSession& session = *session_;
  QStringList titles;
  for (const CropAspect aspect : allCropAspects) {
    titles << aspectTitle(aspect, session);
  }
  // The titles go in before the index, since setCurrent checks the index against the list it
  // holds.
  aspects_->setTitles(titles);
  // An aspect missing from the list gives an index one past the end, which setCurrent ignores.
  const auto at = std::find(allCropAspects.begin(), allCropAspects.end(), session.aspect());
  aspects_->setCurrent(static_cast<int>(at - allCropAspects.begin()));
  // A square has the same shape both ways round, so there is nothing to flip.
  flip_->setEnabled(session.aspect() != CropAspect::square);
  const bool free = session.aspect() == CropAspect::free;
  lock_->setIcon(
      Icons::icon(free ? Symbol("lock.open") : Symbol("lock.fill"), Palette::secondary()));
  // The icon shows the present state, while the text names what a click will do.
  const QString lockTitle = free ? QStringLiteral("锁定比例") : QStringLiteral("解锁比例");
  lock_->setToolTip(lockTitle);
  lock_->setAccessibleName(lockTitle);
  turnText_->setText(QString::number(session.recipe().rotation * 90) + QStringLiteral("°"));
  for (AdjustmentRow* row : rows_) {
    const AdjustmentKey path = key(row->parameter());
    const double shown = path.get(session.proposed());
    // A proposed value is passed only where it differs from the recipe's: with 2 in the recipe and
    // 2.5 proposed the row gets 2.5, with equal values it gets none.
    row->setProposed(shown != path.get(session.recipe()) ? std::optional(shown) : std::nullopt);
    row->refresh();
  }
}

} // namespace pelorin
