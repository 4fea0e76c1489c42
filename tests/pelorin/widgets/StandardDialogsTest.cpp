/*
 * Drives the file chooser, the confirmation, the alert and the save panel as a user would, and
 * checks both what they show and what they answer. The chooser and the confirmation block until
 * they are closed, so each test queues its action with `whenShown` before the call that opens the
 * dialog. Alerts and save panels return a prompt at once; their test finds the dialog among the
 * window's children, acts on it and reads the outcome through `settled`. Tests of the standard
 * instances set them to null first, so that they do not depend on what was installed before.
 */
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
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace pelorin;

// Acts on the modal dialog once it is shown, as the user would.
template <class Dialog> void whenShown(std::function<void(Dialog&)> act) {
  // The zero timer fires in the event loop that the blocking dialog runs, so this must be called
  // before the dialog is opened. `act` is captured by value because this function has returned by
  // then.
  QTimer::singleShot(0, [act] {
    // The cast gives null when no modal widget is up and also when it is of another class, so
    // `act` only ever receives the dialog it was written for.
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
    // Each extension is listed in lower and upper case within a single filter: "jpg" and "dng"
    // give four patterns in one string.
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("*.jpg *.JPG *.dng *.DNG")});
    dialog.setDirectory(text(dir.path()));
    dialog.selectFile(text(photo));
    // `accept` is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own handling still runs.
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

  // The photo is picked inside "shoot" and the folder is picked from the directory above it, with
  // the same request both times.
  for (const std::filesystem::path& chosen : {photo, photo.parent_path()}) {
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
      // With this option on, the files would not be listed beside the folders.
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
    // The button is looked up among the child widgets below, which works only with Qt's own dialog
    // and not with the platform's.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.setDirectory(text(photo.parent_path()));
    dialog.selectFile(text(photo));
    // Lets the dialog deal with the new selection before the state of its button is read.
    QCoreApplication::processEvents();
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEnabled());
    open->click();
    // If the click did not close the dialog, `choose` would never return. Rejecting it turns a
    // hang into a failed comparison.
    if (dialog.isVisible()) {
      dialog.reject();
    }
  });
  EXPECT_EQ(DialogFileChooser().choose(request), std::vector{photo});
}

// Alerts belong to the application's window, with the application's own alert symbol.
TEST(StandardDialogsTest, TheConfirmationIsTheWindowsWithTheApplicationsAlertSymbol) {
  // `ask` is given no window, so the confirmation has to find this one by itself; it must be on
  // screen first.
  QMainWindow window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  whenShown<QMessageBox>([&](QMessageBox& box) {
    EXPECT_EQ(box.parentWidget(), &window);
    EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
    const QImage shown = box.iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Size and pixel ratio are taken from the picture shown, so the comparison holds on any screen
    // and is about the symbol and its colour. Both images are brought to one format before they
    // are compared.
    const QImage ours = Icons::image(Symbol("exclamationmark.triangle"), shown.deviceIndependentSize().toSize(),
                                     Palette::orange(), shown.devicePixelRatio())
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, ours);
    // The box blocks `ask`, so its only button has to be clicked for the test to go on.
    box.buttons().front()->click();
  });
  DialogConfirmation().ask({QStringLiteral("停止并退出？"), {}, {{QStringLiteral("好")}}, 0});
}

TEST(StandardDialogsTest, TheConfirmationShowsPlainTextAndAnswersWithTheButton) {
  // Message and details carry markup on purpose: a file name with tags in it must appear letter
  // for letter and not be rendered.
  ConfirmationRequest request{QStringLiteral("恢复「<b>a</b>.sqlite」？"),
                              QStringLiteral("/photos/<img src=x>"),
                              {{QStringLiteral("取消"), ConfirmationButton::Role::cancel},
                               {QStringLiteral("恢复图库"), ConfirmationButton::Role::destructive}},
                              0};
  for (const std::size_t choice : {std::size_t{0}, std::size_t{1}}) {
    whenShown<QMessageBox>([&](QMessageBox& box) {
      EXPECT_EQ(box.text(), request.message);
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      // Qt gives the details label this object name; QMessageBox has no accessor for the label
      // itself.
      auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
      ASSERT_NE(informative, nullptr);
      EXPECT_EQ(informative->textFormat(), Qt::PlainText);
      EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("取消"));
      EXPECT_EQ(box.escapeButton(), box.defaultButton());
      // Buttons are found by their title because the box may order them differently from the
      // request, while the answer must be the index in the request: 0 for "取消", 1 for "恢复图库".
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
  // Setting null still leaves a usable instance behind `standard()`, one that answers as if
  // cancelled.
  FileChooser::setStandard(nullptr);
  Confirmation::setStandard(nullptr);
  EXPECT_TRUE(FileChooser::standard()->choose({}).empty());
  EXPECT_FALSE(Confirmation::standard()->ask({}));

  installStandardDialogs();
  EXPECT_NE(dynamic_cast<DialogFileChooser*>(FileChooser::standard().get()), nullptr);
  EXPECT_NE(dynamic_cast<DialogConfirmation*>(Confirmation::standard().get()), nullptr);
  // Puts the cancelling instances back, so that no later test opens a blocking dialog through
  // them.
  FileChooser::setStandard(nullptr);
  Confirmation::setStandard(nullptr);
}

} // namespace

namespace {

// The answer a prompt holds, once settled: its value, or "closed" when it finished without one.
template <class Answer> std::optional<Answer> settled(const Prompt<Answer>& prompt) {
  QFuture<Answer> answer = prompt.answer();
  EXPECT_TRUE(answer.isFinished());
  // The count is checked first because `result()` needs a result to be there. The answers are
  // optionals themselves, so two cases stay apart: a cancelled prompt gives a filled outer
  // optional with an empty one inside, a prompt closed by its owner gives an empty outer one.
  if (answer.resultCount() == 0) {
    return std::nullopt;
  }
  return answer.result();
}

TEST(StandardDialogsTest, PromptsAnswerWithoutBlockingAndCloseTheirPanels) {
  QWidget window;
  window.show();
  ConfirmationRequest request;
  request.message = QStringLiteral("将这张照片设为私密？");
  request.details = QStringLiteral("<b>已有的</b>");
  request.buttons = {{QStringLiteral("取消"), ConfirmationButton::Role::cancel},
                     {QStringLiteral("设为私密"), ConfirmationButton::Role::plain}};
  // Asking returns at once with the box on screen; its button answers.
  auto alert = DialogAlerts().ask(request, &window);
  // QPointer turns null when the box is destroyed, so it can still be tested after the prompt has
  // closed its panel.
  QPointer<QMessageBox> box = window.findChild<QMessageBox*>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(alert->isOpen());
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == QStringLiteral("设为私密")) {
      button->click();
    }
  }
  EXPECT_EQ(settled(*alert), std::optional<std::optional<std::size_t>>(std::size_t{1}));
  // Closed by its owner: the box goes and no answer comes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto closed = DialogAlerts().ask(request, &window);
  // Deferred deletions were sent just before, so an answered box waiting for deletion cannot be
  // found in place of the new one.
  box = window.findChild<QMessageBox*>();
  ASSERT_TRUE(box);
  closed->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!box || !box->isVisible());
  EXPECT_FALSE(settled(*closed));

  fixtures::TempDir dir;
  SaveRequest save{QStringLiteral("下载原图"), QStringLiteral("p1.jpg"),
                   QStringLiteral("JPEG 图像 (*.jpg *.jpeg)"), QStringLiteral("jpg")};
  auto panel = DialogSavePanels().ask(save, &window);
  QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->nameFilters(), QStringList{save.filter});
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("jpg"));
  dialog->setDirectory(text(dir.path()));
  dialog->selectFile(text(dir.path() / "p1.jpg"));
  // Nothing has been written to the folder, so there is no existing file the dialog could ask
  // about replacing.
  static_cast<QDialog*>(dialog.data())->accept();
  EXPECT_EQ(settled(*panel),
            std::optional<std::optional<std::filesystem::path>>(dir.path() / "p1.jpg"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto cancelled = DialogSavePanels().ask(save, &window);
  dialog = window.findChild<QFileDialog*>();
  ASSERT_TRUE(dialog);
  dialog->reject();
  // Rejecting is an answer, an empty path, whereas `close()` above left no answer at all.
  EXPECT_EQ(settled(*cancelled), std::optional<std::optional<std::filesystem::path>>(
                                     std::optional<std::filesystem::path>()));

  // Without installed panels the prompts are already settled when `ask` returns, even with no
  // parent window, and hold the cancelled answer.
  Alerts::setStandard(nullptr);
  SavePanels::setStandard(nullptr);
  EXPECT_EQ(settled(*Alerts::standard()->ask(request, nullptr)),
            std::optional<std::optional<std::size_t>>(std::optional<std::size_t>()));
  EXPECT_EQ(settled(*SavePanels::standard()->ask(save, nullptr)),
            std::optional<std::optional<std::filesystem::path>>(
                std::optional<std::filesystem::path>()));
}

} // namespace
