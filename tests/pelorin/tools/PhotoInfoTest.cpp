// The photo info sheet over real originals: the header and the details of a JPEG with camera
// fields, a turned picture's upright size, collections and keywords, the file size in decimal
// units; an original that went missing; copying the path; showing it in the file manager;
// no current photo; Escape.

#include "pelorin/tools/PhotoInfo.hpp"

#include "InfoHarness.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/tools/PhotoThumbnail.hpp"
#include "support/WindowInput.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

using pelorin::LibraryAction;
using pelorin::PhotoInfo;
using toolharness::InfoHarness;
using toolharness::loaded;
using Rows = std::vector<std::pair<QString, QString>>;

TEST(PhotoInfoTest, ShowsTheDetailsOfTheOriginal) {
  // Dates read as under a C locale, Chinese.
  const QLocale before;
  QLocale::setDefault(QLocale::c());
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  InfoHarness desk;
  // Qt's pool is held, so the sheet is seen reading.
  std::optional<harness::PoolHold> hold(std::in_place);
  auto sheet = desk.sheet("DSCF0001.jpg");
  const ostrel::Photo& photo = desk.named("DSCF0001.jpg");
  const QString path = QString::fromStdString(photo.path);
  const QString size = QString::fromStdString(
      pelorin::NumberText::fileSize(static_cast<std::int64_t>(photo.stamp->bytes)));
  ASSERT_GE(photo.stamp->bytes, 1000u); // a size in KB, written in thousands
  // Before the read: the record's rows only, and the spinner.
  EXPECT_EQ(sheet->rows(), (Rows{{QStringLiteral("集合"), QStringLiteral("旅行")},
                                 {QStringLiteral("关键词"), QStringLiteral("A、B")},
                                 {QStringLiteral("原片位置"), path}}));
  EXPECT_EQ(sheet->summary(), QStringLiteral("JPG  ·  ") + size);
  EXPECT_FALSE(sheet->revealButton()->isHidden());
  hold.reset();

  loaded(*sheet);
  EXPECT_FALSE(sheet->issue());
  EXPECT_EQ(sheet->summary(), QStringLiteral("JPG  ·  40 × 60  ·  ") + size);
  EXPECT_EQ(sheet->rows(),
            (Rows{{QStringLiteral("拍摄时间"), QStringLiteral("2024年5月1日 10:20:30")},
                  {QStringLiteral("相机"), QStringLiteral("Fujifilm X-T5")},
                  {QStringLiteral("镜头"), QStringLiteral("XF33mmF1.4 R LM WR")},
                  {QStringLiteral("集合"), QStringLiteral("旅行")},
                  {QStringLiteral("关键词"), QStringLiteral("A、B")},
                  {QStringLiteral("原片位置"), path}}));
  const QStringList shown = toolharness::labels(sheet.get());
  EXPECT_TRUE(shown.contains(QStringLiteral("33 mm   ƒ/2.8   1/60 s   ISO 400")));
  EXPECT_TRUE(shown.contains(QStringLiteral("2024年5月1日 10:20:30")));
  EXPECT_TRUE(sheet->revealButton()->isEnabled());
  EXPECT_EQ(sheet->revealButton()->text(), QStringLiteral("在文件管理器中显示"));

  // The thumbnail comes from the cache, drawn as the grid draws it.
  toolharness::until([&] { return !sheet->thumbnail()->image().isNull(); });
  EXPECT_EQ(sheet->thumbnail()->size(), QSize(128, 98));
}

TEST(PhotoInfoTest, AMissingOriginalSaysSoAndCanStillBeCopied) {
  InfoHarness desk;
  auto sheet = desk.sheet("Gone.jpg");
  loaded(*sheet);
  EXPECT_EQ(sheet->issue(), QStringLiteral("原片离线或无法读取"));
  EXPECT_TRUE(toolharness::labels(sheet.get()).contains(QStringLiteral("原片离线或无法读取")));
  EXPECT_FALSE(sheet->metadata());
  EXPECT_FALSE(sheet->revealButton()->isEnabled());
  EXPECT_EQ(sheet->rows().size(), 1u); // the path alone: no collections, keywords or capture

  sheet->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QString::fromStdString(desk.named("Gone.jpg").path));
  EXPECT_TRUE(sheet->copied());
  EXPECT_EQ(sheet->copyButton()->text(), QStringLiteral("已复制"));
  sheet->reveal();
  EXPECT_TRUE(desk.seams.reveal->revealed.empty());
}

TEST(PhotoInfoTest, RevealShowsTheFileInTheFileManagerAndEscapeCloses) {
  InfoHarness desk;
  auto sheet = desk.sheet("DSCF0001.jpg");
  loaded(*sheet);
  sheet->revealButton()->click();
  EXPECT_EQ(desk.seams.reveal->revealed,
            std::vector<std::filesystem::path>{desk.named("DSCF0001.jpg").path});

  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  support::key(sheet.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_FALSE(desk.workspace->action());
}

TEST(PhotoInfoTest, WithoutAStampThereIsNoSizeAndWithoutACurrentPhotoNoSheet) {
  InfoHarness desk;
  ostrel::Photo unstamped = desk.named("DSCF0001.jpg");
  unstamped.stamp.reset();
  PhotoInfo sheet(*desk.workspace, unstamped, desk.cache, desk.memory);
  loaded(sheet);
  EXPECT_EQ(sheet.issue(), QStringLiteral("请重新关联原片"));
  EXPECT_EQ(sheet.summary(), QStringLiteral("JPG"));

  harness::TestWorkspace& w = *desk.workspace;
  desk.hideAll();
  ASSERT_EQ(w.current(), nullptr);
  EXPECT_EQ(PhotoInfo::make(w, nullptr), nullptr);
}

} // namespace
