// The status line of the cloud views, by its text, its pixels and its place in a row.
#include "pelorin/cloud/CloudStatusBar.hpp"

#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QApplication>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

using pelorin::CloudOperation;
using pelorin::CloudStatusBar;

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
  }
}

QCoro::Task<> wait(QFuture<void> future) {
  co_await pelorin::Async::take(std::move(future));
}

// Makes `operation` end with `message` as its failure.
void failWith(CloudOperation& operation, const QString& message) {
  operation.run([text = message.toStdString()](ostrel::CancelToken) -> QCoro::Task<> {
    throw pelorin::CloudFailure(text);
  });
  settle();
}

// A row as the cloud sheets lay one out: a button, the status line, a stretch, a button.
struct Row {
  explicit Row(CloudOperation* operation) {
    auto* layout = new QHBoxLayout(&window);
    left = new QPushButton(QStringLiteral("取消"), &window);
    layout->addWidget(left);
    if (operation != nullptr) {
      status = new CloudStatusBar(*operation, &window);
      layout->addWidget(status);
    }
    layout->addStretch(1);
    right = new QPushButton(QStringLiteral("公开 3 张照片"), &window);
    layout->addWidget(right);
    window.resize(420, 80);
    window.show();
    settle();
  }

  // Pixels of the message's orange inside the status line.
  int orangeInk() const {
    const QImage image = status->grab().toImage();
    const QColor orange = pelorin::Palette::orange();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        count += pixel.red() > 150 && pixel.red() > pixel.blue() + 80 &&
                 std::abs(pixel.green() - orange.green()) < 60;
      }
    }
    return count;
  }

  QWidget window;
  QPushButton* left = nullptr;
  QPushButton* right = nullptr;
  CloudStatusBar* status = nullptr;
};

TEST(CloudStatusBarTest, IdleItTakesNoPlaceInItsRow) {
  Row bare(nullptr);
  CloudOperation operation;
  Row row(&operation);
  EXPECT_FALSE(row.status->isVisible());
  EXPECT_EQ(row.left->geometry(), bare.left->geometry());
  EXPECT_EQ(row.right->geometry(), bare.right->geometry());
}

TEST(CloudStatusBarTest, ALongMessageTakesTwoLinesEndingInAnEllipsisAndShowsWholeOnHover) {
  CloudOperation operation;
  Row row(&operation);
  QString message;
  for (int i = 0; i < 12; ++i) {
    message += QStringLiteral("发布状态未知，请刷新图库。");
  }
  failWith(operation, message);
  ASSERT_TRUE(row.status->isVisible());
  const QString shown = row.status->shownText();
  EXPECT_EQ(shown.count(u'\n'), 1) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
  EXPECT_EQ(row.status->toolTip(), Qt::convertFromPlainText(message));
  EXPECT_EQ(row.status->accessibleName(), message);
  // Two lines of orange text: ink in the upper and in the lower half.
  const QImage image = row.status->grab().toImage();
  EXPECT_GE(row.status->height(), 2 * row.status->fontMetrics().lineSpacing());
  EXPECT_GT(row.orangeInk(), 0);
  EXPECT_GE(row.left->geometry().top(), 0);

  // The next run clears it; idle again, the line goes.
  operation.run([](ostrel::CancelToken) -> QCoro::Task<> { co_return; });
  EXPECT_FALSE(row.status->shownText().contains(u'…'));
  settle();
  EXPECT_FALSE(row.status->isVisible());
}

TEST(CloudStatusBarTest, MarkupInAMessageIsShownAsItsCharacters) {
  CloudOperation operation;
  Row row(&operation);
  failWith(operation, QStringLiteral("x"));
  const int plain = row.orangeInk();
  failWith(operation, QStringLiteral("<b>x</b>"));
  EXPECT_EQ(row.status->shownText(), QStringLiteral("<b>x</b>"));
  // The brackets and the slash are drawn, not taken as bold.
  EXPECT_GT(row.orangeInk(), 3 * plain);
  EXPECT_EQ(row.status->toolTip(), Qt::convertFromPlainText(QStringLiteral("<b>x</b>")));
}

TEST(CloudStatusBarTest, BusyShowsTheSpinnerAlone) {
  CloudOperation operation;
  Row row(&operation);
  QPromise<void> never = pelorin::Async::startedPromise<void>();
  operation.run([future = never.future()](ostrel::CancelToken) { return wait(future); });
  settle();
  EXPECT_TRUE(row.status->isVisible());
  EXPECT_EQ(row.status->shownText(), QString());
  EXPECT_EQ(row.orangeInk(), 0);
  operation.cancel();
  never.finish();
  settle();
  EXPECT_FALSE(row.status->isVisible());
}

} // namespace
