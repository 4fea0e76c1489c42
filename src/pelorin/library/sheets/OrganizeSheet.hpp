#pragma once

// The sheet that adds the selected photos to a collection and gives them keywords, or takes
// both away again: a choice between "添加" and "移除", a collection name with a menu of the
// catalog's collections, and a keyword field. "应用" is enabled while there is a name or at
// least one keyword; it closes the sheet and hands the change to the workspace, which makes it
// one undoable edit of the selected photos.

#include "pelorin/library/sheets/FramedSheet.hpp"

#include <set>
#include <string>
#include <string_view>

class QLineEdit;

namespace pelorin {

class SegmentedControl;

// The keywords of the keyword field: the text split at every comma, ASCII or full-width, each
// piece trimmed of white space at both ends, empty pieces dropped and repeats merged. Nothing
// else separates keywords: a space or semicolon inside a piece is part of the keyword.
std::set<std::string> keywordTags(std::string_view text);

class OrganizeSheet : public FramedSheet {
  Q_OBJECT

public:
  OrganizeSheet(Workspace& model, QWidget* parent = nullptr);

  // The collection name as it will be applied: the field trimmed of white space.
  std::string collection() const;
  std::set<std::string> tags() const;
  bool subtract() const;

private:
  QWidget* collectionRow();
  void pickCollection(const QString& name);
  void follow();
  void apply();

  SegmentedControl* operation_ = nullptr;
  QLineEdit* collection_ = nullptr;
  QPushButton* existing_ = nullptr;
  QLineEdit* keyword_ = nullptr;
  QPushButton* apply_ = nullptr;
};

} // namespace pelorin
