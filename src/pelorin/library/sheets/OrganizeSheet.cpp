/*
 * Collects a collection name and a set of keywords and hands both to the workspace in one call.
 * Each change of either text field runs follow(), which parses both fields afresh to decide
 * whether the button is enabled. apply() reads them through the same accessors, so button and
 * change agree on what counts as empty. The controls hold the state; no parsed value is stored.
 */
#include "pelorin/library/sheets/OrganizeSheet.hpp"

#include "ostrel/base/Text.hpp"
#include "pelorin/library/filters/FilterMenuButton.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

using namespace SheetControls;

namespace {

// The full-width comma, U+FF0C, in UTF-8.
constexpr std::string_view wideComma = "\xEF\xBC\x8C";

std::string utf8(const QString& text) {
  return text.toStdString();
}

// A text field whose prompt is its name.
QLineEdit* promptedField(const QString& prompt, QWidget* parent) {
  QLineEdit* field = textField(prompt, parent);
  field->setPlaceholderText(prompt);
  return field;
}

} // namespace

// Scans bytes, not characters, which works because in UTF-8 the three bytes of the wide comma
// cannot match from inside another character. `start` marks the piece being read, `at` the scan
// position: "sea, sky，sea" gives "sea", " sky" and "sea", which become {"sea", "sky"}.
std::set<std::string> keywordTags(std::string_view text) {
  std::set<std::string> tags;
  const auto take = [&tags](std::string_view piece) {
    std::string tag = ostrel::Text::trimmed(piece);
    if (!tag.empty()) {
      tags.insert(std::move(tag));
    }
  };
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ',') {
      take(text.substr(start, at - start));
      start = at = at + 1;
    } else if (text.substr(at, wideComma.size()) == wideComma) {
      take(text.substr(start, at - start));
      start = at = at + wideComma.size();
    } else {
      ++at;
    }
  }
  // The last piece has no comma behind it. After a closing comma `start` equals the size, for
  // which substr gives an empty view instead of throwing, and `take` drops it.
  take(text.substr(start));
  return tags;
}

OrganizeSheet::OrganizeSheet(Workspace& model, QWidget* parent)
    : FramedSheet(model, LibraryAction::organize, QStringLiteral("整理"), parent) {
  const auto count = static_cast<qulonglong>(model.selection().selected().size());
  addTitle(QStringLiteral("整理 ") + QString::number(count) + QStringLiteral(" 张照片"));

  operation_ = new SegmentedControl({QStringLiteral("添加"), QStringLiteral("移除")},
                                    QStringLiteral("操作"), this);
  operation_->setObjectName(QStringLiteral("operation"));
  frame()->addWidget(operation_);
  frame()->addWidget(collectionRow());

  keyword_ = promptedField(QStringLiteral("关键词，用逗号分隔"), this);
  keyword_->setObjectName(QStringLiteral("keyword"));
  keyword_->setFixedWidth(contentWidth);
  connect(keyword_, &QLineEdit::textChanged, this, &OrganizeSheet::follow);
  frame()->addWidget(keyword_);

  apply_ = addButtons(QStringLiteral("应用"), false, [this] { apply(); });
  // follow() uses both fields and the button, so it has to wait until all three exist. With empty
  // fields it leaves the button disabled.
  follow();
  collection_->setFocus();
}

QWidget* OrganizeSheet::collectionRow() {
  auto* box = new QWidget(this);
  box->setFixedWidth(contentWidth);
  auto* line = row(box, 8);
  collection_ = promptedField(QStringLiteral("集合名称"), box);
  collection_->setObjectName(QStringLiteral("collection"));
  connect(collection_, &QLineEdit::textChanged, this, &OrganizeSheet::follow);
  line->addWidget(collection_, 1);

  existing_ = pushButton(QStringLiteral("已有集合"), box);
  existing_->setObjectName(QStringLiteral("existing"));
  // Room for the menu's arrow after the title.
  existing_->setMinimumWidth(existing_->minimumWidth() + 16);
  auto* menu = new QMenu(existing_);
  for (const std::string& name : model().collections()) {
    const QString title = QString::fromStdString(name);
    // A name is foreign text: "&" must not turn into a mnemonic.
    QAction* item = menu->addAction(menuText(title));
    // The field receives the plain title, not the text prepared for the menu.
    connect(item, &QAction::triggered, this, [this, title] { pickCollection(title); });
  }
  existing_->setMenu(menu);
  existing_->setEnabled(!model().collections().empty());
  line->addWidget(existing_);
  return box;
}

void OrganizeSheet::pickCollection(const QString& name) {
  // A changed text emits textChanged, so follow() runs as it does after typing.
  collection_->setText(name);
}

std::string OrganizeSheet::collection() const {
  return ostrel::Text::trimmed(utf8(collection_->text()));
}

std::set<std::string> OrganizeSheet::tags() const {
  return keywordTags(utf8(keyword_->text()));
}

bool OrganizeSheet::subtract() const {
  return operation_->current() == 1;
}

void OrganizeSheet::follow() {
  apply_->setEnabled(!collection().empty() || !tags().empty());
}

void OrganizeSheet::apply() {
  const std::string name = collection();
  const std::set<std::string> keywords = tags();
  if (name.empty() && keywords.empty()) {
    return;
  }
  const bool removing = subtract();
  // The callback refers to locals of this function, so it must run before finish() returns.
  finish([&] { model().organize(name, keywords, removing); });
}

} // namespace pelorin
