#pragma once

// What the window shows on its timeline page: the memory timeline of the signed-in user, made
// afresh whenever another user signs in (so nothing of one user's page — scope, pictures, links,
// open wall, drag token — reaches the next), and while nobody is signed in the cloud browsing
// page in its memories mode, whose sign-in button opens the account sheet.
//
// GUI thread only.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

namespace pelorin {

class CommunityView;
class MemoryTimelineView;
class Workspace;

class TimelineHostView final : public QWidget {
  Q_OBJECT

public:
  // Upload queues and links live in `uploads` (the application's "Uploads" folder).
  TimelineHostView(Workspace& workspace, std::filesystem::path uploads, QWidget* parent = nullptr);

  // The page shown now: one of the two.
  MemoryTimelineView* timeline() const;
  CommunityView* placeholder() const;
  // The user whose page is shown; none for the placeholder.
  const std::optional<std::string>& user() const { return user_; }

private:
  void followUser();

  Workspace& workspace_;
  std::filesystem::path uploads_;
  std::optional<std::string> user_;
  QPointer<QWidget> page_;
  bool built_ = false;
};

} // namespace pelorin
