#include "pelorin/widgets/StandardDialogs.hpp"

#include "fixtures/TempDir.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QTest>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace pelorin;

// Acts on the modal dialog once it is shown, as the user would.
template <class Dialog> void whenShown(std::function<void(Dialog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
}

QString text(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

TEST(StandardDialogsTest, TheChooserAsksWithTheRequestAndReturnsTheChoice) {
  fixtures::TempDir dir;
  const auto photo = dir.write("a.jpg", "x");
  ChooserRequest request;
  request.title = QStringLiteral("添加照片");
  request.prompt = QStringLiteral("预检");
  request.extensions = {QStringLiteral("jpg"), QStringLiteral("dng")};

  whenShown<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("添加照片"));
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("预检"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("*.jpg *.JPG *.dng *.DNG")});
    dialog.setDirectory(text(dir.path()));
    dialog.selectFile(text(photo));
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(DialogFileChooser().choose(request), std::vector{photo});

  whenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_TRUE(DialogFileChooser().choose(request).empty());
}

TEST(StandardDialogsTest, AChooserForFilesAndFoldersAcceptsEither) {
  fixtures::TempDir dir;
  const auto photo = dir.write("shoot/a.jpg", "x");
  ChooserRequest request;
  request.folders = true;
  request.multiple = true;

  for (const std::filesystem::path& chosen : {photo, photo.parent_path()}) {
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
      EXPECT_FALSE(dialog.testOption(QFileDialog::ShowDirsOnly));
      dialog.setDirectory(text(chosen.parent_path()));
      dialog.selectFile(text(chosen));
      static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(DialogFileChooser().choose(request), std::vector{chosen});
  }
}

// Qt's folder mode refuses a selected file at its button; the chooser for both takes it.
TEST(StandardDialogsTest, AFileIsChosenWithTheButtonOfTheChooserForFilesAndFolders) {
  fixtures::TempDir dir;
  const auto photo = dir.write("shoot/a.jpg", "x");
  ChooserRequest request;
  request.prompt = QStringLiteral("预检");
  request.folders = true;
  request.multiple = true;
  request.extensions = {QStringLiteral("jpg")};
  whenShown<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.setDirectory(text(photo.parent_path()));
    dialog.selectFile(text(photo));
    QCoreApplication::processEvents();
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEnabled());
    open->click();
    if (dialog.isVisible()) {
      dialog.reject();
    }
  });
  EXPECT_EQ(DialogFileChooser().choose(request), std::vector{photo});
}

// Alerts belong to the application's window, with the application's own alert symbol.
TEST(StandardDialogsTest, TheConfirmationIsTheWindowsWithTheApplicationsAlertSymbol) {
  QMainWindow window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  whenShown<QMessageBox>([&](QMessageBox& box) {
    EXPECT_EQ(box.parentWidget(), &window);
    EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
    const QImage shown = box.iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage ours = Icons::image(Symbol("exclamationmark.triangle"), shown.deviceIndependentSize().toSize(),
                                     Palette::orange(), shown.devicePixelRatio())
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, ours);
    box.buttons().front()->click();
  });
  DialogConfirmation().ask({QStringLiteral("停止并退出？"), {}, {{QStringLiteral("好")}}, 0});
}

TEST(StandardDialogsTest, TheConfirmationShowsPlainTextAndAnswersWithTheButton) {
  ConfirmationRequest request{QStringLiteral("恢复「<b>a</b>.sqlite」？"),
                              QStringLiteral("/photos/<img src=x>"),
                              {{QStringLiteral("取消"), ConfirmationButton::Role::cancel},
                               {QStringLiteral("恢复图库"), ConfirmationButton::Role::destructive}},
                              0};
  for (const std::size_t choice : {std::size_t{0}, std::size_t{1}}) {
    whenShown<QMessageBox>([&](QMessageBox& box) {
      EXPECT_EQ(box.text(), request.message);
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
      ASSERT_NE(informative, nullptr);
      EXPECT_EQ(informative->textFormat(), Qt::PlainText);
      EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("取消"));
      EXPECT_EQ(box.escapeButton(), box.defaultButton());
      const auto buttons = box.buttons();
      for (QAbstractButton* button : buttons) {
        if (button->text() == request.buttons[choice].title) {
          button->click();
        }
      }
    });
    EXPECT_EQ(DialogConfirmation().ask(request), choice);
  }
}

TEST(StandardDialogsTest, WithoutAWindowTheStandardDialogsCancel) {
  FileChooser::setStandard(nullptr);
  Confirmation::setStandard(nullptr);
  EXPECT_TRUE(FileChooser::standard()->choose({}).empty());
  EXPECT_FALSE(Confirmation::standard()->ask({}));

  installStandardDialogs();
  EXPECT_NE(dynamic_cast<DialogFileChooser*>(FileChooser::standard().get()), nullptr);
  EXPECT_NE(dynamic_cast<DialogConfirmation*>(Confirmation::standard().get()), nullptr);
  FileChooser::setStandard(nullptr);
  Confirmation::setStandard(nullptr);
}

} // namespace
