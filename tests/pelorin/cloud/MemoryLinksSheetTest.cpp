// The share links sheet on screen against the stand-in, with real clicks and keys: the list as
// loaded and its summaries over links in every state, creating a link through its alert (with
// a password that then opens the link), the limit of links, revoking, copying, the sheet held
// while it loads, an unreadable list, and where the typed password never goes.
#include "pelorin/cloud/MemoryLinksSheet.hpp"

#include "MemorySheetHarness.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/MemoryLinksListView.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "standin/store/ShareLinks.hpp"
#include "support/WindowInput.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gmock/gmock.h>

namespace {

using pelorin::MemoryLink;
using pelorin::MemoryLinksSheet;
using support::waitUntil;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Milliseconds. The LL keeps the arithmetic in 64 bits, which the spans below need: 30 days are
// 2,592,000,000 ms, more than a 32-bit int holds.
constexpr standin::Millis day = 24LL * 3600 * 1000;

// The id and address are fixed because the summary shows neither. The three state flags keep their
// defaults, and a test sets the one it is about.
MemoryLink link(std::optional<std::string> expiresAt, bool requireAuth, bool password,
                std::int64_t visits) {
  MemoryLink made;
  made.id = "l";
  made.url = "https://example.com/s/x";
  made.expiresAt = std::move(expiresAt);
  made.requireAuth = requireAuth;
  made.password = password;
  made.accessCount = visits;
  return made;
}

// A summary joins its parts with " · " in a fixed order: validity, sign-in, password, visits. Any
// of the three state flags puts "已失效" in place of the validity, even when there is a date. Missing
// and unreadable dates both read as "长期有效". Times are accepted with and without milliseconds.
TEST(MemoryLinksSummaryTest, ReadsAsTheRowShowsIt) {
  const QTimeZone utc = QTimeZone::utc();
  MemoryLink expired = link("2025-01-31T10:00:00.000Z", true, true, 0);
  expired.isExpired = true;
  MemoryLink revoked = link(std::nullopt, false, false, 4);
  revoked.isRevoked = true;
  MemoryLink used = link("2025-01-31T10:00:00Z", false, false, 9);
  used.isQuotaExceeded = true;
  const struct {
    MemoryLink link;
    const char* expected;
  } cases[] = {
      {link(std::nullopt, false, false, 12), "长期有效 · 访问 12 次"},
      {link("2025-01-31T10:00:00.000Z", true, false, 3), "2025.01.31 到期 · 需登录 · 访问 3 次"},
      {link("not a date", false, true, 1), "长期有效 · 需密码 · 访问 1 次"},
      {expired, "已失效 · 需登录 · 需密码 · 访问 0 次"},
      {revoked, "已失效 · 访问 4 次"},
      {used, "已失效 · 访问 9 次"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MemoryLinksSheet::summary(c.link, utc), QString::fromUtf8(c.expected));
  }
  // The date in the zone given: 20:00 UTC is the next day in Shanghai.
  EXPECT_EQ(MemoryLinksSheet::summary(link("2025-01-31T20:00:00Z", false, false, 0),
                                      QTimeZone("Asia/Shanghai")),
            QStringLiteral("2025.02.01 到期 · 访问 0 次"));
}

class MemoryLinksSheetTest : public memorysheets::MemorySheetTest {
public:
  // UTC is passed in so that the dates in the rows do not depend on the time zone of the machine.
  std::unique_ptr<MemoryLinksSheet> open(const std::string& memory = "trip") {
    auto sheet = std::make_unique<MemoryLinksSheet>(pelorin::CloudActions::forSignedIn(account()),
                                                    card(memory), nullptr, QTimeZone::utc());
    present(*sheet);
    return sheet;
  }

  static bool idle(const MemoryLinksSheet& sheet) {
    return waitUntil([&] { return !sheet.operation().busy(); });
  }

  // A link of `memory` made in the stand-in, with its state set.
  standin::ShareLinkRecord made(const std::string& memory, bool requireAuth,
                                std::optional<standin::Millis> expiresAt,
                                std::optional<std::string> password = std::nullopt) {
    auto& store = standin().store();
    // Each link is stamped one millisecond later than the one before, even while the clock stands
    // still, so the newest-first order of the list is settled. The low cost parameters (logN = 4
    // means N = 16) keep the hashing of a password quick.
    const auto record = store.write([&](standin::Database& database) {
      return standin::addShareLink(database, {memory, requireAuth, std::move(password), expiresAt},
                                   {.logN = 4, .r = 1, .p = 1}, store.now() + created_++);
    });
    return record;
  }

  // The ids in the order of the rows, so that a comparison covers order as well as content.
  static std::vector<std::string> ids(const MemoryLinksSheet& sheet) {
    std::vector<std::string> found;
    for (const auto& one : sheet.list().links()) {
      found.push_back(one.id);
    }
    return found;
  }

  // The buttons are found by their rectangles inside the list, so the click goes to the viewport.
  // The row has to be in view for it to land.
  static void clickCopy(const MemoryLinksSheet& sheet, std::size_t row) {
    support::click(sheet.list().viewport(), sheet.list().copyButtonRect(row).center());
  }
  static void clickRevoke(const MemoryLinksSheet& sheet, std::size_t row) {
    support::click(sheet.list().viewport(), sheet.list().revokeButtonRect(row).center());
  }
  // Presses the alert's button titled `title`.
  static void answerAlert(QMessageBox* alert, const QString& title) {
    // A failed ASSERT leaves this helper but not the test that called it; the test goes on with
    // its next line.
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton* button : alert->buttons()) {
      if (button->text() == title) {
        button->click();
        // Leaves at once, as the click may close the alert and its buttons with it.
        return;
      }
    }
    FAIL() << "no button " << title.toStdString();
  }
  // Goes the whole way from the button through the alert to the end of the request. It does not
  // say whether a link was made, so it serves for a refused creation too; the caller checks the
  // list or the message.
  void createLink(MemoryLinksSheet& sheet) {
    QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet.creationAlert() != nullptr; }));
    EXPECT_EQ(sheet.creationAlert()->text(), QStringLiteral("分享整段回忆？"));
    EXPECT_EQ(sheet.creationAlert()->informativeText(),
              QStringLiteral("持有链接的人满足访问条件后可查看回忆内的全部照片。"));
    answerAlert(sheet.creationAlert(), QStringLiteral("创建链接"));
    ASSERT_TRUE(idle(sheet));
  }

  // Counts by the end of the target, so other GETs, such as those for the memory itself, are left
  // out.
  std::size_t linkReads() const {
    std::size_t reads = 0;
    for (const auto& entry : sent("GET")) {
      reads += entry.target.ends_with("/share-links") ? 1 : 0;
    }
    return reads;
  }

  // The offset in milliseconds that the next made link adds to the store's time.
  standin::Millis created_ = 0;
};

TEST_F(MemoryLinksSheetTest, AMemoryWithoutLinksShowsAnEmptyList) {
  signedIn();
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(sheet->width(), MemoryLinksSheet::sheetWidth);
  EXPECT_EQ(sheet->list().height(), pelorin::MemoryLinksListView::listHeight);
  EXPECT_TRUE(sheet->list().links().empty());
  // No placeholder text in place of rows.
  EXPECT_TRUE(sheet->list().findChildren<QLabel*>().empty());
  EXPECT_FALSE(sheet->operation().message());
  EXPECT_EQ(sheet->heading()->text(), QStringLiteral("分享回忆 · 旧标题"));
  EXPECT_EQ(sheet->daysPicker()->currentText(), QStringLiteral("7 天"));
  EXPECT_EQ(sheet->daysPicker()->count(), 3);
  EXPECT_TRUE(sheet->signInSwitch()->isChecked());
  EXPECT_TRUE(sheet->passwordField()->text().isEmpty());
  // Opening the sheet reads the list once.
  EXPECT_EQ(linkReads(), 1u);
}

TEST_F(MemoryLinksSheetTest, RowsSummariseLinksInEveryState) {
  signedIn();
  auto& clock = harness_->clock();
  const auto used = made("trip", false, clock.now() + 30 * day);
  // A limit of 0 is used up from the start, so this link is dead without a single visit.
  standin::setShareLinkAccessLimit(standin().store(), used.id, 0);
  const auto revoked = made("trip", false, clock.now() + 30 * day);
  standin().store().write(
      [&](standin::Database& database) { standin::revokeShareLink(database, revoked.id); });
  const auto expired = made("trip", true, clock.now() + day, "pw");
  // Nine days from now. After the 48 hours below, seven are left, while the one-day link before it
  // is a day past its end.
  const auto week = made("trip", true, clock.now() + 7 * day + 2 * day);
  // These visits must come before the clock moves on and before the sheet reads the list. The link
  // asks for a sign-in, so Anna's id goes along as the visitor.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(standin::visitShareLink(standin().store(), week.token, std::nullopt,
                                      std::string_view(anna_.id)),
              standin::VisitOutcome::Opened);
  }
  clock.advance(std::chrono::hours(48));
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  // Newest first: the reverse of the order in which the links were made above.
  ASSERT_THAT(ids(*sheet), ElementsAre(week.id, expired.id, revoked.id, used.id));
  const auto& list = sheet->list();
  // The date follows the harness's clock, so it is worked out from the link's own end instead of
  // being written here. The rest of the row is fixed text.
  EXPECT_EQ(list.summary(0),
            QStringLiteral("%1 到期 · 需登录 · 访问 3 次")
                .arg(QString::fromStdString(pelorin::FeedCard::dateLabel(
                    *pelorin::FeedCard::parseDate(*list.links()[0].expiresAt), QTimeZone::utc()))));
  // The conditions of access are still listed after the end has passed; the date alone gives way.
  EXPECT_EQ(list.summary(1), QStringLiteral("已失效 · 需登录 · 需密码 · 访问 0 次"));
  EXPECT_EQ(list.summary(2), QStringLiteral("已失效 · 访问 0 次"));
  EXPECT_EQ(list.summary(3), QStringLiteral("已失效 · 访问 0 次"));
  EXPECT_TRUE(pelorin::MemoryLinksListView::copyable(list.links()[0]));
  for (std::size_t row = 1; row < 4; ++row) {
    EXPECT_FALSE(pelorin::MemoryLinksListView::copyable(list.links()[row]));
  }
  // A dead link's copy does nothing; its revocation is offered.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  clickCopy(*sheet, 1);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_FALSE(list.copied());
  clickRevoke(*sheet, 1);
  ASSERT_TRUE(waitUntil([&] { return sheet->revocationAlert() != nullptr; }));
  // The alert shows the address, which tells the user which of several links is about to go.
  EXPECT_EQ(sheet->revocationAlert()->informativeText(),
            QString::fromStdString(list.links()[1].url));
  // Cancelled, so the link stays.
  answerAlert(sheet->revocationAlert(), QStringLiteral("取消"));

  // A link without an end, through a rewritten answer.
  answer("GET", "/api/memories/trip/share-links", 200,
         R"({"shareLinks":[{"id":"u1","url":"https://x.example/s/u","isExpired":false,)"
         R"("isRevoked":false,"isQuotaExceeded":false,"expiresAt":null,"password":false,)"
         R"("requireAuth":false,"photoId":null,"accessCount":12}]})");
  // A second sheet, because the first one read its list before the answer was rewritten.
  auto rewritten = open();
  ASSERT_TRUE(idle(*rewritten));
  EXPECT_EQ(rewritten->list().summary(0), QStringLiteral("长期有效 · 访问 12 次"));
}

TEST_F(MemoryLinksSheetTest, APasswordedLinkIsCreatedFirstAndOpensWithThePasswordTrimmed) {
  signedIn();
  // An older link, so that the new one can be seen to take the first place.
  made("trip", false, std::nullopt);
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  // The third choice is 30 days, as days() confirms further down.
  sheet->daysPicker()->setCurrentIndex(2);
  QTest::mouseClick(sheet->signInSwitch(), Qt::LeftButton, {},
                    QPoint(8, sheet->signInSwitch()->height() / 2));
  sheet->passwordField()->setFocus();
  support::type(sheet->passwordField(), QStringLiteral("  秘密 "));
  EXPECT_TRUE(sheet->createButton()->isEnabled());
  createLink(*sheet);
  ASSERT_EQ(sheet->list().links().size(), 2u);
  const MemoryLink& first = sheet->list().links().front();
  // The first part is the end date, which depends on the clock, so it is cut off at the first " ·
  // ". No "需登录" follows, since the switch was turned off.
  EXPECT_EQ(sheet->list().summary(0).section(QStringLiteral(" · "), 1),
            QStringLiteral("需密码 · 访问 0 次"));
  // Success empties the password but leaves the chosen days and the sign-in switch for the next
  // link.
  EXPECT_TRUE(sheet->passwordField()->text().isEmpty());
  EXPECT_EQ(sheet->days(), 30);
  EXPECT_FALSE(sheet->signInSwitch()->isChecked());

  // The token is what follows the last slash of the address.
  const std::string token = first.url.substr(first.url.rfind('/') + 1);
  EXPECT_EQ(standin::visitShareLink(standin().store(), token, std::nullopt, std::nullopt),
            standin::VisitOutcome::WrongPassword);
  // The password with its spaces as typed is refused, and the bare one below opens the link. So
  // the sheet trims before it sends, and visits are compared exactly.
  EXPECT_EQ(standin::visitShareLink(standin().store(), token, "  秘密 ", std::nullopt),
            standin::VisitOutcome::WrongPassword);
  EXPECT_EQ(standin::visitShareLink(standin().store(), token, "秘密", std::nullopt),
            standin::VisitOutcome::Opened);
}

TEST_F(MemoryLinksSheetTest, TheTypedPasswordGoesNowhereButTheMaskedFieldAndTheRequest) {
  signedIn();
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  sheet->passwordField()->setFocus();
  support::type(sheet->passwordField(), QStringLiteral("Zebra秘密9"));
  const QString typed = QStringLiteral("Zebra秘密9");
  EXPECT_EQ(sheet->passwordField()->echoMode(), QLineEdit::Password);
  EXPECT_NE(sheet->passwordField()->displayText(), typed);
  EXPECT_TRUE(sheet->passwordField()->inputMethodHints() & Qt::ImhSensitiveData);
  // A known text on the clipboard shows whether anything was copied: it must outlive both the
  // shortcut and a direct copy().
  QApplication::clipboard()->setText(QStringLiteral("before"));
  support::key(sheet->passwordField(), Qt::Key_A, Qt::ControlModifier);
  support::key(sheet->passwordField(), Qt::Key_C, Qt::ControlModifier);
  sheet->passwordField()->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_EQ(sheet->passwordField()->text(), typed);
  // Gathers the text of labels and buttons, and the tooltips, accessible texts and window titles
  // of all child widgets. The text of the password field is not among these, so a hit would mean
  // that the password had turned up elsewhere.
  const auto shown = [&] {
    QStringList texts;
    for (QWidget* widget : sheet->findChildren<QWidget*>()) {
      texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription()
            << widget->windowTitle();
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        texts << label->text();
      }
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        texts << button->text();
      }
    }
    return texts.join(u'\n');
  };
  EXPECT_THAT(shown().toStdString(), Not(HasSubstr("秘密")));

  createLink(*sheet);
  // Looked at once more, as the creation has refreshed the sheet in the meantime.
  EXPECT_THAT(shown().toStdString(), Not(HasSubstr("秘密")));
  EXPECT_FALSE(sheet->operation().message());
  // Bodies are searched for the Chinese part and targets for the Latin one, since Chinese
  // characters in a target would be percent-encoded.
  for (const auto& entry : journal()) {
    EXPECT_THAT(entry.body, Not(HasSubstr("秘密")));
    EXPECT_THAT(entry.target, Not(HasSubstr("Zebra")));
  }
  sheet.reset();
  standin().stop();
  // SQLite can hold recent writes in the -wal file before they reach the main one, so both are
  // searched. A file that does not open is passed over: a clean close normally removes the -wal
  // file.
  for (const char* name : {"standin.sqlite", "standin.sqlite-wal"}) {
    QFile file(QString::fromStdString((harness_->folder().path() / name).string()));
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.readAll();
      EXPECT_FALSE(bytes.contains(typed.toUtf8())) << name;
      EXPECT_FALSE(bytes.contains(QByteArrayLiteral("Zebra"))) << name;
    }
  }
}

TEST_F(MemoryLinksSheetTest, APasswordOfSpacesCannotBeSent) {
  signedIn();
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  sheet->passwordField()->setFocus();
  support::type(sheet->passwordField(), QStringLiteral("   "));
  // Trimmed, this password would be empty. The button is disabled, so no link is made without the
  // protection that the user seemed to ask for; a truly empty field is allowed.
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  sheet->passwordField()->clear();
  EXPECT_TRUE(sheet->createButton()->isEnabled());
}

TEST_F(MemoryLinksSheetTest, RevokingRemovesTheRowOnlyOnSuccess) {
  signedIn();
  auto& clock = harness_->clock();
  const auto expired = made("trip", false, clock.now() + day);
  const auto live = made("trip", false, std::nullopt);
  // One hour more than the expired link's day. The other link has no end and stays alive.
  clock.advance(std::chrono::hours(25));
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  ASSERT_THAT(ids(*sheet), ElementsAre(live.id, expired.id));

  answer("DELETE", "/api/memories/trip/share-links/*", 403, R"({"error":"不能撤销"})");
  // Row 1 is the expired link, so this also shows that a dead link can be revoked.
  clickRevoke(*sheet, 1);
  answerAlert(sheet->revocationAlert(), QStringLiteral("撤销"));
  ASSERT_TRUE(idle(*sheet));
  // The row stays in its place after a refusal, with the service's own words as the message.
  EXPECT_THAT(ids(*sheet), ElementsAre(live.id, expired.id));
  EXPECT_EQ(sheet->operation().message(), QStringLiteral("不能撤销"));

  clickRevoke(*sheet, 1);
  answerAlert(sheet->revocationAlert(), QStringLiteral("撤销"));
  ASSERT_TRUE(idle(*sheet));
  // The second try succeeds: the row goes, and the message of the first try goes with it.
  EXPECT_THAT(ids(*sheet), ElementsAre(live.id));
  EXPECT_FALSE(sheet->operation().message());
}

TEST_F(MemoryLinksSheetTest, TheFiftyFirstLinkIsRefusedAndThePasswordKept) {
  signedIn();
  // Exactly as many links as the limit allows, so the next one is the first to be refused.
  for (int i = 0; i < 50; ++i) {
    made("trip", true, std::nullopt);
  }
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  ASSERT_EQ(sheet->list().links().size(), 50u);
  sheet->passwordField()->setFocus();
  support::type(sheet->passwordField(), QStringLiteral("abc"));
  // The button and its alert work as usual at the limit; the refusal comes from the service.
  createLink(*sheet);
  EXPECT_EQ(sheet->operation().message(), QStringLiteral("分享链接数量已达上限"));
  EXPECT_EQ(sheet->statusBar()->shownText(), QStringLiteral("分享链接数量已达上限"));
  // After a refusal the password stays for another try, whereas a created link empties the field.
  EXPECT_EQ(sheet->passwordField()->text(), QStringLiteral("abc"));
  EXPECT_EQ(sheet->list().links().size(), 50u);
}

TEST_F(MemoryLinksSheetTest, CopyingMovesTheMarkAndPutsTheAddressOnTheClipboard) {
  signedIn();
  made("trip", false, std::nullopt);
  made("trip", false, std::nullopt);
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  const auto& list = sheet->list();
  clickCopy(*sheet, 0);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(list.links()[0].url));
  EXPECT_EQ(list.copyTitle(0), QStringLiteral("已复制"));
  // One row at a time carries the mark: copying the second link below gives the first its plain
  // title back.
  EXPECT_EQ(list.copyTitle(1), QStringLiteral("复制"));
  clickCopy(*sheet, 1);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(list.links()[1].url));
  EXPECT_EQ(list.copyTitle(0), QStringLiteral("复制"));
  EXPECT_EQ(list.copyTitle(1), QStringLiteral("已复制"));
}

TEST_F(MemoryLinksSheetTest, NothingClosesTheSheetWhileItLoads) {
  signedIn();
  // Set before the sheet opens, since its first read starts at once and would otherwise be
  // through.
  const auto rule = hold("GET", "/api/memories/trip/share-links");
  auto sheet = open();
  ASSERT_TRUE(isHeld(rule));
  EXPECT_FALSE(sheet->doneButton()->isEnabled());
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  EXPECT_FALSE(sheet->passwordField()->isEnabled());
  // Three separate ways to close, all refused while the read is held. Escape is tried again after
  // the release, when it must work.
  support::key(sheet.get(), Qt::Key_Escape);
  sheet->reject();
  sheet->close();
  EXPECT_TRUE(sheet->isVisible());
  standin().hostile().release(rule, 1);
  ASSERT_TRUE(idle(*sheet));
  EXPECT_TRUE(sheet->doneButton()->isEnabled());
  support::key(sheet.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(MemoryLinksSheetTest, AnUnreadableListIsSaidSo) {
  signedIn();
  // The status is 200 and the JSON is valid, but the id is a number and the other fields are
  // missing. The failure thus comes from reading the answer, and it leaves the list empty instead
  // of showing part of a link.
  answer("GET", "/api/memories/trip/share-links", 200, R"({"shareLinks":[{"id":7}]})");
  auto sheet = open();
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(sheet->operation().message(), QStringLiteral("暂时无法读取内容"));
  EXPECT_TRUE(sheet->list().links().empty());
}

} // namespace
