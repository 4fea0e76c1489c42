#pragma once

// The cloud browsing page: the public square (广场), the user's cloud gallery (云端图库) with
// plain and semantic search, and the memories view that stands in for the timeline while nobody
// is signed in. On the gallery canvas: a header (the page's title, a stretch, the mode's controls
// and the refresh button), a divider, and the content: a sign-in prompt or a FeedGridView.
//
//   mode               title         controls                                   refresh
//   recent, random     "广场"        sort ("最新" / "发现")                        always
//   cloud              "回忆时间线"  none                                        signed in
//   photos, signed in  "云端图库"    search, "语义搜索", visibility               yes
//   photos, signed out "云端图库"    none                                        no
//
// The page loads nothing but the saved session (when it first comes on screen in `cloud` or
// `photos`); it holds the search, filter and refresh state and decides which grid to build. A
// grid is never reset in place: a new one is built whenever its identity changes (the mode, the
// signed-in user in the cloud modes, the query, the visibility, the refresh count), so signing
// in or out rebuilds the cloud grids and keeps the square's. A change of user after the page
// came on screen clears the search, the query, the visibility and the semantic request (closing
// its sheet). Ctrl+R refreshes only while the refresh button is shown and enabled.
//
// Cards open in the story viewer; semantic searches in a SemanticSearchSheet of their own.
//
// GUI thread only.

#include "pelorin/cloud/Feed.hpp"
#include "pelorin/square/SemanticSearchSheet.hpp"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pelorin {

class Account;
class FeedGridView;
class GalleryIconButton;
class PageTransition;
class SegmentedControl;

class CommunityView final : public QWidget {
  Q_OBJECT

public:
  static constexpr int sortWidth = 136;
  static constexpr int searchWidth = 200;
  static constexpr int visibilityWidth = 92;
  static constexpr int promptSpacing = 16;
  static constexpr int promptSymbolSize = 38;

  using SemanticRequest = pelorin::SemanticRequest;

  // What the content area shows.
  enum class Content { progress, prompt, grid };

  // The inputs that make a grid: a change of any of them builds a new one.
  struct GridIdentity {
    Feed::Mode mode = Feed::Mode::recent;
    std::optional<std::string> user;
    std::string query;
    std::string visibility;
    std::int64_t refresh = 0;
    bool operator==(const GridIdentity&) const = default;
  };

  CommunityView(Account& account, Feed::Mode mode, std::function<void()> signIn,
                QWidget* parent = nullptr);
  ~CommunityView() override;

  Feed::Mode mode() const { return mode_; }
  std::int64_t refreshCount() const { return refresh_; }
  const std::string& search() const { return search_; }
  const std::string& query() const { return query_; }
  const std::string& visibility() const { return visibility_; }
  const std::optional<SemanticRequest>& semantic() const { return semantic_; }
  Content content() const;

  // The user's actions.
  // Picking a sort option: the other one changes the mode, the chosen one refreshes.
  void pickSort(Feed::Mode mode);
  void setSearch(const std::string& text);
  // Return in the search field.
  void submitSearch();
  void requestSemantic();
  void setVisibility(const std::string& visibility);
  void raiseRefresh();

  // The widgets, for tests and the window.
  QLabel* titleLabel() const { return title_; }
  SegmentedControl* sortControl() const { return sort_; }
  QLineEdit* searchField() const { return searchField_; }
  QPushButton* semanticButton() const { return semanticButton_; }
  QComboBox* visibilityPicker() const { return visibilityPicker_; }
  GalleryIconButton* refreshButton() const { return refreshButton_; }
  PageTransition* transition() const { return transition_; }
  // The current grid, if the content is one.
  FeedGridView* grid() const;
  // The prompt's parts, while it is shown.
  QLabel* promptMessage() const { return promptMessage_; }
  QPushButton* signInButton() const { return signInButton_; }
  // The semantic sheet while it is open.
  SemanticSearchSheet* semanticSheet() const { return sheet_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void buildHeader();
  // Header controls and content follow the state.
  void refreshHeader();
  void refreshContent();
  void followUser();
  void closeSemantic();
  std::optional<std::string> user() const;
  bool signedOutCloud() const;
  QWidget* makePrompt();

  Account& account_;
  Feed::Mode mode_;
  std::function<void()> signIn_;

  std::int64_t refresh_ = 0;
  std::string search_;
  std::string query_;
  std::string visibility_;
  std::optional<SemanticRequest> semantic_;
  bool shown_ = false;
  std::optional<std::string> lastUser_;
  // What the content shows now: its kind and, for a grid, its identity.
  std::optional<Content> shownContent_;
  std::optional<GridIdentity> shownGrid_;

  QLabel* title_ = nullptr;
  SegmentedControl* sort_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QPushButton* semanticButton_ = nullptr;
  QComboBox* visibilityPicker_ = nullptr;
  GalleryIconButton* refreshButton_ = nullptr;
  PageTransition* transition_ = nullptr;
  QLabel* promptMessage_ = nullptr;
  QPushButton* signInButton_ = nullptr;
  QPointer<SemanticSearchSheet> sheet_;
};

} // namespace pelorin
