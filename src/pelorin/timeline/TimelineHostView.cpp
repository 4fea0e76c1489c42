#include "pelorin/timeline/TimelineHostView.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/square/CommunityView.hpp"
#include "pelorin/timeline/MemoryTimelineView.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QVBoxLayout>
#include <utility>

namespace pelorin {

TimelineHostView::TimelineHostView(Workspace& workspace, std::filesystem::path uploads,
                                   QWidget* parent)
    : QWidget(parent), workspace_(workspace), uploads_(std::move(uploads)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  connect(&workspace_.account(), &Account::credentialsChanged, this,
          &TimelineHostView::followUser);
  followUser();
}

MemoryTimelineView* TimelineHostView::timeline() const {
  return qobject_cast<MemoryTimelineView*>(page_.data());
}

CommunityView* TimelineHostView::placeholder() const {
  return qobject_cast<CommunityView*>(page_.data());
}

// A new page only when the signed-in user changes: a renewed session of the same user keeps it.
void TimelineHostView::followUser() {
  std::optional<std::string> now;
  if (const auto& credentials = workspace_.account().credentials()) {
    now = credentials->user.id;
  }
  if (built_ && now == user_) {
    return;
  }
  built_ = true;
  user_ = std::move(now);
  if (page_) {
    // The old page may be on the stack of the call that signed out.
    page_->hide();
    page_->deleteLater();
  }
  if (user_) {
    page_ = new MemoryTimelineView(workspace_, uploads_, this);
  } else {
    Workspace& workspace = workspace_;
    page_ = new CommunityView(workspace.account(), Feed::Mode::cloud,
                              [&workspace] { workspace.setShowAccount(true); }, this);
  }
  layout()->addWidget(page_);
  page_->show();
}

} // namespace pelorin
