/*
 * Draws the caption row of a photo tile and turns clicks and menu choices on a tile into workspace
 * calls. The functions keep no tile state: the caller passes the photo or its `Thumbnail`, and the
 * elided name is cached in that thumbnail. `paintCaption` runs `paintRow` once, or twice during a
 * fade, and supplies the name through a callback because its width is known only after the marks
 * are placed. Selection changes all work on a copy of the workspace's selection, which is then set
 * back whole.
 */
#include "pelorin/library/grid/PhotoCell.hpp"

#include "pelorin/kit/FileReveal.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/PelorinLabel.hpp"
#include "pelorin/previews/Thumbnail.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStaticText>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>

namespace pelorin::PhotoCell {

namespace {

// Gap left after each mark, and before the stars, inside the caption row.
constexpr qreal itemSpacing = 4;
constexpr qreal trailingPadding = 4;
constexpr qreal dotSide = 7;

const QFont& starsFont() {
  // Copied and resized once, on the first call. `stars` prepares its texts with this font and
  // `paintRow` sets the same one before drawing, so the prepared layout can be reused.
  static const QFont font = [] {
    QFont stars = GalleryStyle::metadata();
    stars.setPixelSize(10);
    return stars;
  }();
  return font;
}

// The stars of ratings 1 to 5, laid out once.
const QStaticText& stars(int rating) {
  static const std::array<QStaticText, 5> texts = [] {
    std::array<QStaticText, 5> made;
    for (int count = 1; count <= 5; ++count) {
      made[count - 1].setText(QString(count, QChar(0x2605)));
      made[count - 1].setTextFormat(Qt::PlainText);
      made[count - 1].prepare(QTransform(), starsFont());
    }
    return made;
  }();
  // The clamp keeps the index within the array: a rating of 3 gives index 2, and 7 would give
  // index 4. Zero would give one star, so `paintRow` asks only for ratings of 1 or more.
  return texts[std::clamp(rating, 1, 5) - 1];
}

// Draws laid-out text vertically centred in `row`, from `left`.
void drawCentred(QPainter& painter, qreal left, const QRectF& row, const QStaticText& text) {
  // `drawStaticText` takes the top left corner, not the baseline: a row centred at y 10 with text
  // 14 high starts at y 3.
  painter.drawStaticText(QPointF(left, row.center().y() - text.size().height() / 2), text);
}

} // namespace

qreal captionHeight() {
  // Rounded up so that the row holds the whole line of text: a font height of 14.3 gives 15.
  return std::ceil(QFontMetricsF(GalleryStyle::metadata()).height());
}

QString fileName(const ostrel::Photo& photo) {
  return QString::fromStdString(std::filesystem::path(photo.path).filename().string());
}

QString tooltip(const ostrel::Photo& photo) {
  QString text = QString::fromStdString(photo.path);
  for (const std::string& keyword : photo.keywords) {
    text += QStringLiteral(" · ") + QString::fromStdString(keyword);
  }
  return text;
}

QString accessibleName(const ostrel::Photo& photo) {
  return fileName(photo) + QStringLiteral("，") + QString::number(photo.rating) +
         QStringLiteral(" 星");
}

namespace {

// Draws one state of the caption row: the flag and the colour dot at the leading edge, the stars
// at the trailing edge, and between them the name that `name` gives for the width left.
void paintRow(QPainter& painter, const QRectF& rect, const Thumbnail::Marks& marks,
              const QColor& ink, const std::function<const QStaticText&(int width)>& name) {
  // `left` and `right` close in on each other as marks are placed, and what remains goes to the
  // name. In a row 160 wide and 16 high starting at 0, `right` begins at 156; stars 50 wide move
  // it to 102. A flag of 12.8 moves `left` to 16.8 and a dot moves it to 27.8, which leaves the
  // name 74 after truncation.
  const qreal side = rect.height();
  qreal left = rect.left();
  qreal right = rect.right() - trailingPadding;
  if (marks.rating >= 1) {
    const QStaticText& text = stars(marks.rating);
    const qreal width = text.size().width();
    painter.setFont(starsFont());
    painter.setPen(ink);
    drawCentred(painter, right - width, rect, text);
    right -= width + itemSpacing;
  }
  // The sign picks the symbol: positive draws the flag, negative the crossed circle, and zero
  // takes up no room.
  if (marks.flag != 0) {
    const qreal mark = side * 0.8;
    Icons::paint(painter, QRectF(left, rect.center().y() - mark / 2, mark, mark),
                 marks.flag > 0 ? Symbol("flag.fill") : Symbol("xmark.circle"), ink);
    left += mark + itemSpacing;
  }
  if (!marks.color.empty()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(PelorinLabel::color(marks.color));
    painter.drawEllipse(QRectF(left, rect.center().y() - dotSide / 2, dotSide, dotSide));
    left += dotSide + itemSpacing;
  }
  painter.setFont(GalleryStyle::metadata());
  painter.setPen(ink);
  // The width is cut to an integer, never below zero, so callers can compare it exactly when
  // caching. `name` returns a reference, so the text behind it must outlive this call.
  drawCentred(painter, left, rect, name(std::max(0, static_cast<int>(right - left))));
}

QStaticText elided(const ostrel::Photo& photo, int width) {
  const QFont& font = GalleryStyle::metadata();
  // The middle is cut so that both the start of the name and its extension stay readable.
  QStaticText text(QFontMetricsF(font).elidedText(fileName(photo), Qt::ElideMiddle, width));
  // Without this, `QStaticText` guesses the format, and a file name that looks like markup would
  // be laid out as rich text.
  text.setTextFormat(Qt::PlainText);
  text.prepare(QTransform(), font);
  return text;
}

} // namespace

void paintCaption(QPainter& painter, const QRectF& rect, Thumbnail& thumbnail, bool selected,
                  qreal level) {
  const QColor ink = selected ? Palette::primary() : Palette::secondary();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The fade is multiplied into the opacity the caller had set. At level 0.25 the earlier marks
  // are drawn at 0.75 of it and the current ones at 0.25.
  const qreal opacity = painter.opacity();
  if (level < 1 && thumbnail.fade) {
    // The marks before the change fade out while the current ones fade in; the earlier row's
    // name is elided afresh for the few frames of the fade.
    QStaticText earlier;
    painter.setOpacity(opacity * (1 - level));
    paintRow(painter, rect, thumbnail.fade->from, ink, [&](int width) -> const QStaticText& {
      earlier = elided(thumbnail.photo, width);
      return earlier;
    });
    painter.setOpacity(opacity * level);
  }
  paintRow(painter, rect, Thumbnail::Marks::of(thumbnail.photo), ink,
           [&](int width) -> const QStaticText& {
             // The text is elided again when the width left differs from the cached one, as when
             // the tile is resized or a mark comes or goes.
             if (thumbnail.captionWidth != width) {
               thumbnail.caption = elided(thumbnail.photo, width);
               thumbnail.captionWidth = width;
             }
             return thumbnail.caption;
           });
  painter.restore();
}

void selectAlone(Workspace& workspace, std::size_t position) {
  ostrel::Selection selection = workspace.selection();
  // The two flags are adding and extending, in the order `click` passes them.
  selection.select(static_cast<std::ptrdiff_t>(position), false, false);
  workspace.setSelection(std::move(selection));
}

bool click(Workspace& workspace, std::size_t position, Qt::KeyboardModifiers modifiers,
           int clicks) {
  const bool adding = modifiers.testFlag(Qt::ControlModifier);
  const bool extending = modifiers.testFlag(Qt::ShiftModifier);
  const bool plain = !adding && !extending && !modifiers.testFlag(Qt::AltModifier);
  // An empty current position never equals `position`, so a double click with nothing current
  // falls through to a normal selection. So does a double click with Ctrl, Shift or Alt held.
  if (clicks == 2 && plain && workspace.selection().position() == position) {
    workspace.setDeveloping(true);
    return true;
  }
  ostrel::Selection selection = workspace.selection();
  selection.select(static_cast<std::ptrdiff_t>(position), adding, extending);
  workspace.setSelection(std::move(selection));
  return false;
}

void showTooltip(const QPoint& global, const ostrel::Photo& photo, QWidget* widget,
                 const QRect& cell) {
  // Paths and keywords are foreign text: shown as plain text, never as markup.
  QToolTip::showText(global, Qt::convertFromPlainText(tooltip(photo)), widget, cell);
}

bool pasteEnabled(const Workspace& workspace, const ostrel::Uuid& id) {
  return workspace.clipboard() && !workspace.cropping() && workspace.canEditCurrent() &&
         (!workspace.developing() || workspace.selection().focus() == id);
}

// The menu outlives this call, so its rows hold copies of the id and path and a guarded pointer to
// the workspace, not the references passed in. It deletes itself when closed. Callers must expect
// null while a crop is open.
QMenu* menu(Workspace& workspace, std::size_t position, const ostrel::Photo& photo,
            QWidget* parent) {
  if (workspace.cropping()) {
    return nullptr;
  }
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<Workspace> model(&workspace);
  const ostrel::Uuid id = photo.id;
  const std::filesystem::path path = photo.path;
  // Rows act on the photo still at the position when chosen; a changed list makes them no-ops.
  auto still = [model, position, id] {
    // The order matters: the workspace must exist before its list is read, and the position must
    // be in range before it is used as an index. The id check then catches a list that is long
    // enough but now has another photo there.
    if (!model || position >= model->selection().visible().size()) {
      return false;
    }
    return model->photos()[model->selection().visible()[position]].id == id;
  };
  menu->addAction(QStringLiteral("显影"), [model, position, still] {
    if (still()) {
      // `setDeveloping` is not told which photo is meant, so the selection has to be moved first.
      // The other rows that select first do so for the same reason.
      selectAlone(*model, position);
      model->setDeveloping(true);
    }
  });
  menu->addAction(QStringLiteral("照片信息…"), [model, position, id, still] {
    if (!still()) {
      return;
    }
    // A photo that is already the focus keeps the selection as it is, including any others
    // selected with it.
    if (model->selection().focus() != id) {
      selectAlone(*model, position);
    }
    model->setAction(LibraryAction::info);
  });
  // Revealing and relinking the folder need just the path, so they skip `still` and work even
  // after the list has changed.
  menu->addAction(QStringLiteral("在文件管理器中显示"), [model, path] {
    if (model) {
      model->services().reveal->reveal(path);
    }
  });
  menu->addAction(QStringLiteral("重新关联原片…"), [model, position, still] {
    if (still()) {
      selectAlone(*model, position);
      model->reconnect();
    }
  });
  menu->addAction(QStringLiteral("重新关联所在文件夹…"), [model, path] {
    if (model) {
      model->relinkFolder(path.parent_path());
    }
  });
  menu->addSeparator();
  menu->addAction(QStringLiteral("复制调整"), [model, position, still] {
    if (still()) {
      selectAlone(*model, position);
      model->copyRecipe();
    }
  });
  QAction* paste = menu->addAction(QStringLiteral("粘贴调整"), [model, position, id, still] {
    if (!still()) {
      return;
    }
    // With five photos selected, opening the menu on one of them keeps all five, while opening it
    // on a sixth selects that one alone. Export follows the same rule.
    if (!model->selection().selected().contains(id)) {
      selectAlone(*model, position);
    }
    model->paste();
  });
  // Decided once, when the menu is built; it is not updated while the menu is open.
  paste->setEnabled(pasteEnabled(workspace, id));
  menu->addAction(QStringLiteral("导出…"), [model, position, id, still] {
    if (!still()) {
      return;
    }
    if (!model->selection().selected().contains(id)) {
      selectAlone(*model, position);
    }
    model->export_();
  });
  return menu;
}

} // namespace pelorin::PhotoCell
