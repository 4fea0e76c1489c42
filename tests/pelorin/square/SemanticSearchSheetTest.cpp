// The semantic search sheet against the stand-in: its size from an injected screen or without
// one, its content only for the request's owner (and gone when they sign out), the semantic
// listing it asks for, and "完成" and Escape closing it.
#include "pelorin/square/SemanticSearchSheet.hpp"

#include "pelorin/square/FeedGridView.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using pelorin::SemanticRequest;
using pelorin::SemanticSearchSheet;
using support::waitUntil;

// Builds sheets for the fixed text "海边" and a chosen owner, with an injected screen of 1440 × 875
// so that the machine's own screen plays no part. open() returns a sheet that is already exposed
// and active, since clicks and keys need a live window. What body() and grid() then give depends
// on the request's owner matching the signed-in account, so each test signs in before it calls
// open(). The requests recorded by the harness tell whether the grid loaded anything.
class SemanticSearchSheetTest : public accounttest::AccountServiceTest {
public:
  std::unique_ptr<SemanticSearchSheet> open(const std::string& owner) {
    auto sheet = std::make_unique<SemanticSearchSheet>(
        account(), SemanticRequest{.id = ostrel::Uuid::random(), .text = "海边", .owner = owner},
        nullptr, [] { return std::optional<QSizeF>(QSizeF(1440, 875)); });
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    sheet->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    return sheet;
  }
};

TEST_F(SemanticSearchSheetTest, SizedFromTheScreenOrFixedWithoutOne) {
  EXPECT_EQ(SemanticSearchSheet::sizeFor(std::nullopt), QSize(800, 600));
  EXPECT_EQ(SemanticSearchSheet::sizeFor(QSizeF(1440, 875)), QSize(920, 656));
  EXPECT_EQ(SemanticSearchSheet::sizeFor(QSizeF(1000, 1000)), QSize(800, 700));
  // An injected screen function that returns nothing must lead to the same fixed size as
  // sizeFor(std::nullopt).
  const SemanticSearchSheet sheet(account(), {}, nullptr, [] { return std::optional<QSizeF>(); });
  EXPECT_EQ(sheet.size(), QSize(800, 600));
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
}

TEST_F(SemanticSearchSheetTest, TheOwnerSeesASemanticPhotosGridUntilSigningOut) {
  signedIn();
  auto sheet = open(anna_.id);
  ASSERT_NE(sheet->body(), nullptr);
  EXPECT_EQ(sheet->titleLabel()->text(), "语义搜索 · 海边");
  ASSERT_TRUE(waitUntil([&] { return !sheet->grid()->busy(); }));
  EXPECT_EQ(sheet->grid()->mode(), pelorin::Feed::Mode::photos);
  EXPECT_TRUE(sheet->grid()->feed()->semantic);
  EXPECT_EQ(sheet->grid()->feed()->visibility, "");
  // "%E6%B5%B7%E8%BE%B9" is 海边 as percent-encoded UTF-8. The whole list is compared, so a second
  // request under this path would fail the test as well.
  EXPECT_EQ(asked("/api/photos"),
            std::vector<std::string>{"/api/photos/semantic-search?limit=36&page=1&q=%E6%B5%B7%E8%BE%B9"});
  fixtures::await(account().clearSession(false));
  // The body may go a little after the session does, so it is polled for. Pointers taken from
  // body() or grid() before this point must not be used again.
  ASSERT_TRUE(waitUntil([&] { return sheet->body() == nullptr; }));
  EXPECT_EQ(sheet->grid(), nullptr);
}

TEST_F(SemanticSearchSheetTest, AnotherUsersRequestShowsNothing) {
  signedIn();
  auto sheet = open("someone-else");
  EXPECT_EQ(sheet->body(), nullptr);
  // Gives queued work a turn first; otherwise a request still waiting in the event loop would go
  // unnoticed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(asked("/api/photos").empty());
}

TEST_F(SemanticSearchSheetTest, DoneAndEscapeEachClose) {
  signedIn();
  struct Case {
    const char* way;
    std::function<void(SemanticSearchSheet&)> close;
  };
  for (const Case& c : std::vector<Case>{
           {"done",
            [](SemanticSearchSheet& sheet) {
              support::click(sheet.doneButton(), sheet.doneButton()->rect().center());
            }},
           {"escape", [](SemanticSearchSheet& sheet) { support::key(&sheet, Qt::Key_Escape); }}}) {
    auto sheet = open(anna_.id);
    // The spy has to be connected before the sheet closes, or it would miss the signal.
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    c.close(*sheet);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; })) << c.way;
    EXPECT_FALSE(sheet->isVisible()) << c.way;
  }
}

} // namespace
