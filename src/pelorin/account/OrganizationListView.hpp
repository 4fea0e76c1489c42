#pragma once

// The organizations tab of the account activity sheet: the organizations the user belongs to,
// each opening its members, or, while the model has selected a listed organization, that
// organization's members under a header with "组织" (back to the list), its name and the member
// count. The two slide in from opposite sides: the members from the trailing side, the list on
// the way back from the leading side. Redrawn whenever the model changes.

#include "pelorin/account/AccountActivityRecords.hpp"

#include <QWidget>

class QLabel;

namespace pelorin {

class AccountActivityModel;
class ActivityListView;
class PageTransition;

class OrganizationListView : public QWidget {
public:
  explicit OrganizationListView(AccountActivityModel& model, QWidget* parent = nullptr);

  // The organization whose members are shown: the first listed one with the selected id.
  static const AccountOrganization* shown(const AccountActivityModel& model);

private:
  void refresh();
  QWidget* buildOrganizations();
  QWidget* buildMembers();
  QWidget* organizationRow(const AccountOrganization& organization);
  QWidget* memberRow(const OrganizationUser& member);
  bool emptyShown(bool empty) const;

  AccountActivityModel& model_;
  PageTransition* stack_;
  // What the stack shows now: nothing yet, the list, or the members of `shownId_`.
  enum class Face { none, list, members } face_ = Face::none;
  std::string shownId_;
  ActivityListView* list_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* count_ = nullptr;
};

} // namespace pelorin
