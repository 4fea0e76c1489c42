#include "pelorin/kit/Shortcut.hpp"

#include <QKeyEvent>
#include <QStringList>

namespace pelorin {

namespace {

constexpr Qt::KeyboardModifiers none{};
constexpr Qt::KeyboardModifiers ctrl{Qt::ControlModifier};
constexpr Qt::KeyboardModifiers shift{Qt::ShiftModifier};
constexpr Qt::KeyboardModifiers ctrlShift{Qt::ControlModifier | Qt::ShiftModifier};

// Gaps of the legends: between the keys of one shortcut, and between the four page entries.
const QString keyGap = QStringLiteral("   ");
const QString pageGap = QStringLiteral("  ");

// X11 and Wayland report xkb key codes (evdev code + 8): the digit row 1 … 9, 0 is 10 … 19.
constexpr quint32 firstDigitRowScanCode = 10;
constexpr quint32 lastDigitRowScanCode = 19;

QList<Qt::Key> concatenated(const QList<Qt::Key>& first, const QList<Qt::Key>& second) {
  QList<Qt::Key> result = first;
  result.append(second);
  return result;
}

// How a key is written in a legend: named keys as users see them on the keyboard, character keys
// by their upper-case character.
QString keyName(Qt::Key key) {
  switch (key) {
  case Qt::Key_Space:
    return QStringLiteral("空格");
  case Qt::Key_Return:
    return QStringLiteral("↩");
  case Qt::Key_Escape:
    return QStringLiteral("Esc");
  case Qt::Key_Tab:
    return QStringLiteral("Tab");
  case Qt::Key_Left:
    return QStringLiteral("←");
  case Qt::Key_Right:
    return QStringLiteral("→");
  case Qt::Key_Home:
    return QStringLiteral("Home");
  case Qt::Key_End:
    return QStringLiteral("End");
  default:
    return QString(QChar(char16_t(key))).toUpper();
  }
}

QString keyNames(const QList<Qt::Key>& keys) {
  QStringList names;
  for (Qt::Key key : keys) {
    names.append(keyName(key));
  }
  return names.join(keyGap);
}

// The modifiers as Qt writes them in menus ("Ctrl+", "Ctrl+Shift+", "Shift+"), so legends and
// menu entries always agree; empty without modifiers.
QString modifierPrefix(Qt::KeyboardModifiers modifiers) {
  if (modifiers == none) {
    return {};
  }
  const QString withKey =
      QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
  return withKey.chopped(1);
}

QString rateLegend() {
  const QList<Qt::Key> keys = Shortcut::keys(Shortcut::rate);
  return keyName(keys.first()) + keyGap + keyName(keys[1]) + QChar(0x2013) + keyName(keys.last());
}

// "Shift + …": the modifier once, set off from the keys it applies to.
QString sharedPrefix(Qt::KeyboardModifiers modifiers) {
  return modifierPrefix(modifiers).chopped(1) + QStringLiteral(" + ");
}

// The key a press stands for, before the digit-row rule; nothing for keys no shortcut can use.
std::optional<Qt::Key> pressedKey(const QKeyEvent& event) {
  const int key = event.key();
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return Qt::Key_Return;
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
    return Qt::Key_Tab;
  case Qt::Key_Space:
  case Qt::Key_Escape:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_Left:
  case Qt::Key_Right:
    return Qt::Key(key);
  default:
    break;
  }
  // Every other named key (Up, Down, Page Up, Delete, function keys) and every character beyond
  // ASCII (accented letters, input-method text) is no shortcut. Qt spells letters in upper case
  // whatever Caps Lock and Shift do, which is the case-blind reading the table wants.
  if (key <= 0 || key > 0x7e) {
    return std::nullopt;
  }
  return Qt::Key(key);
}

// With Shift alone, the digit row types punctuation that depends on the layout ("!" or "&" for
// 1); the physical key decides instead, so Shift+1 rates 1 on any layout.
std::optional<Qt::Key> digitRowKey(const QKeyEvent& event) {
  const quint32 scanCode = event.nativeScanCode();
  if (scanCode >= firstDigitRowScanCode && scanCode <= lastDigitRowScanCode) {
    const quint32 digit = (scanCode - firstDigitRowScanCode + 1) % 10;
    return Qt::Key(Qt::Key_0 + int(digit));
  }
  // Events made by hand or by platforms without scan codes carry the digit itself.
  if (scanCode == 0 && event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9) {
    return Qt::Key(event.key());
  }
  return std::nullopt;
}

} // namespace

QString Shortcut::title(Case shortcut) {
  switch (shortcut) {
  case pages:
    return QStringLiteral("图库 / 回忆 / 广场 / 云端");
  case grid:
    return QStringLiteral("图库");
  case develop:
    return QStringLiteral("显影");
  case toggle:
    return QStringLiteral("切换视图");
  case escape:
    return QStringLiteral("退出搜索或显影");
  case sidebar:
    return QStringLiteral("切换侧栏");
  case search:
    return QStringLiteral("搜索图库");
  case help:
    return QStringLiteral("键盘快捷键");
  case step:
    return QStringLiteral("上一张 / 下一张");
  case jump:
    return QStringLiteral("首张 / 末张");
  case extend:
    return QStringLiteral("连续选择");
  case all:
    return QStringLiteral("全选");
  case flag:
    return QStringLiteral("选用 / 拒绝 / 取消");
  case rate:
    return QStringLiteral("清除 / 评分");
  case advance:
    return QStringLiteral("标记后前进");
  case label:
    return QStringLiteral("红 / 黄 / 绿 / 蓝");
  case zoom:
    return QStringLiteral("适合 / 100%");
  case compare:
    return QStringLiteral("原图对照");
  case copy:
    return QStringLiteral("复制调整");
  case paste:
    return QStringLiteral("粘贴调整");
  case crop:
    return QStringLiteral("裁切与旋转");
  case guide:
    return QStringLiteral("切换裁切辅助线");
  case info:
    return QStringLiteral("照片信息");
  case add:
    return QStringLiteral("添加照片或文件夹");
  case catalog:
    return QStringLiteral("从 Lightroom Classic 导入");
  case export_:
    return QStringLiteral("导出照片");
  }
  return {};
}

std::optional<Shortcut::Case> Shortcut::fromTitle(QStringView text) {
  for (Case shortcut : allCases) {
    if (title(shortcut) == text) {
      return shortcut;
    }
  }
  return std::nullopt;
}

QList<Qt::Key> Shortcut::keys(Case shortcut) {
  switch (shortcut) {
  case pages:
    return {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
  case grid:
    return {Qt::Key_G};
  case develop:
    return {Qt::Key_D};
  case toggle:
    return {Qt::Key_Space, Qt::Key_Return};
  case escape:
    return {Qt::Key_Escape};
  case sidebar:
    return {Qt::Key_Tab};
  case search:
    return {Qt::Key_F};
  case help:
    return {Qt::Key_Slash};
  case step:
    return {Qt::Key_Left, Qt::Key_Right};
  case jump:
    return {Qt::Key_Home, Qt::Key_End};
  case extend:
    return concatenated(keys(step), keys(jump));
  case all:
    return {Qt::Key_A};
  case flag:
    return {Qt::Key_P, Qt::Key_X, Qt::Key_U};
  case rate:
    return {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5};
  case advance:
    return concatenated(keys(flag), keys(rate));
  case label:
    return {Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9};
  case zoom:
    return {Qt::Key_Z};
  case compare:
    return {Qt::Key_Backslash};
  case copy:
    return {Qt::Key_C};
  case paste:
    return {Qt::Key_V};
  case crop:
    return {Qt::Key_R};
  case guide:
    return {Qt::Key_O};
  case info:
    return {Qt::Key_I};
  case add:
    return {Qt::Key_O};
  case catalog:
    return {Qt::Key_I};
  case export_:
    return {Qt::Key_E};
  }
  return {};
}

Qt::KeyboardModifiers Shortcut::modifiers(Case shortcut) {
  switch (shortcut) {
  case pages:
  case search:
  case help:
  case all:
  case info:
  case add:
    return ctrl;
  case copy:
  case paste:
  case catalog:
  case export_:
    return ctrlShift;
  case extend:
  case advance:
    return shift;
  default:
    return none;
  }
}

QKeySequence Shortcut::keySequence(Case shortcut, qsizetype keyIndex) {
  return QKeySequence(QKeyCombination(modifiers(shortcut), keys(shortcut).value(keyIndex)));
}

QString Shortcut::legend(Case shortcut) {
  const Qt::KeyboardModifiers set = modifiers(shortcut);
  switch (shortcut) {
  case pages: {
    QStringList entries;
    for (Qt::Key key : keys(pages)) {
      entries.append(modifierPrefix(set) + keyName(key));
    }
    return entries.join(pageGap);
  }
  case extend:
    return sharedPrefix(set) + keyNames(keys(extend));
  case rate:
    return rateLegend();
  case advance:
    return sharedPrefix(set) + legend(flag) + keyGap + legend(rate);
  default:
    return modifierPrefix(set) + keyNames(keys(shortcut));
  }
}

std::optional<Shortcut::Match> Shortcut::match(const QKeyEvent& event) {
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  if (held & (Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier)) {
    return std::nullopt;
  }
  const Qt::KeyboardModifiers set = held & ctrlShift;
  std::optional<Qt::Key> key = set == shift ? digitRowKey(event) : std::nullopt;
  if (!key) {
    key = pressedKey(event);
  }
  if (!key) {
    return std::nullopt;
  }
  for (Case shortcut : allCases) {
    if (modifiers(shortcut) == set && keys(shortcut).contains(*key)) {
      return Match{shortcut, *key};
    }
  }
  return std::nullopt;
}

const std::vector<Shortcut::Section>& Shortcut::sections() {
  static const std::vector<Section> table{
      {QStringLiteral("浏览"), {pages, grid, develop, toggle, escape, sidebar, search, help}},
      {QStringLiteral("选片"), {step, jump, extend, all, flag, rate, advance, label}},
      {QStringLiteral("显影"), {zoom, compare, crop, guide, copy, paste}},
      {QStringLiteral("文件"), {add, catalog, export_, info}},
  };
  return table;
}

} // namespace pelorin
