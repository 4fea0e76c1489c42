// The export form over a real catalog and a real settings file: what it opens with, the long
// edge and naming rules it shows, "恢复默认", the folder panel (cancelled or chosen) and the
// saved quality that survives a round trip untouched.

#include "pelorin/library/sheets/ExportSheet.hpp"

#include "CommandHarness.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/previews/ExportSettings.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace commandharness;
using pelorin::ExportDraft;
using pelorin::ExportSheet;
using pelorin::LibraryAction;
using Format = ostrel::ExportOptions::Format;
using Kind = ExportDraft::Edge::Kind;

// Opens the export sheet with all photos of the scene selected and gives the tests access to its
// settings file and controls. A test that needs saved settings writes them before open(), because
// the sheet takes its starting draft from that file. It then works the widgets and compares three
// things that have to agree: the draft, what the form shows and enables, and the text left in the
// file. Exports go through the harness's folder chooser, which records its requests and gives a
// prepared answer.
struct ExportHarness : CommandHarness {
  explicit ExportHarness(int count = 2) : CommandHarness(count) {
    // The export covers the selection, so with the default of two photos the folder panel speaks
    // of two and two files are written.
    ostrel::Selection all = workspace->selection();
    all.selectAll();
    workspace->setSelection(all);
    deliver();
  }

  std::filesystem::path settingsFile() const {
    // The path comes from the same function the settings class offers, so the tests need no file
    // name of their own.
    return pelorin::ExportSettings::fileBeside(h.database);
  }
  void saveSettings(const std::string& json) const {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a sheet
    // opened next reads the whole text.
    std::ofstream(settingsFile(), std::ios::binary) << json;
  }
  std::string savedText() const {
    // Read in binary, so that comparisons are byte for byte. A missing file gives an empty string.
    std::ifstream in(settingsFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ExportSheet* open() { return raise<ExportSheet>(LibraryAction::export_); }

  static void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Selecting everything first makes the insertion replace the old text, and an empty `text`
    // clears the field. insert() counts as an edit and emits textEdited, which setText() would
    // not.
    field->selectAll();
    field->insert(text);
    deliver();
  }
  static void format(ExportSheet* sheet, int index) {
    // `index` is the segment's place among the control's buttons: 0 is JPEG, 1 is PNG and 2 is
    // TIFF.
    QTest::mouseClick(
        named<pelorin::SegmentedControl>(sheet, "format")->findChildren<QAbstractButton*>()[index],
        Qt::LeftButton);
  }
  static QPushButton* choose(ExportSheet* sheet) { return named<QPushButton>(sheet, "confirm"); }
  static QPushButton* restore(ExportSheet* sheet) { return named<QPushButton>(sheet, "restore"); }
};

TEST(ExportSheetTest, OpensWithTheSavedDefaultsAcceptedOnlyAsAWhole) {
  struct Case {
    const char* json;
    Format format;
    double quality;
    Kind edge;
    // `preset` is 0 unless the edge is a preset. `customEdge` is the text waiting in the size
    // field even while another kind is chosen.
    int preset;
    const char* customEdge;
    bool displayP3;
  };
  // In the valid rows 2048 is one of the presets, 1920 is not and so becomes a custom edge, and a
  // missing longEdge means the original size. 0.1 is still an accepted quality. In the refused
  // rows one bad field discards the good ones too: a quality of 0.05 also costs the file its PNG
  // and its Display P3.
  const std::vector<Case> cases{
      {R"({"format":"PNG","longEdge":2048,"quality":0.8,"displayP3":true})", Format::png, 0.8,
       Kind::preset, 2048, "2048", true},
      {R"({"format":"TIFF","longEdge":1920,"quality":0.5,"displayP3":false})", Format::tiff, 0.5,
       Kind::custom, 0, "1920", false},
      {R"({"format":"JPEG","quality":0.1,"displayP3":true})", Format::jpeg, 0.1, Kind::original, 0,
       "1920", true},
      // Out of range anywhere, damaged or missing: the defaults for all four fields.
      {R"({"format":"PNG","quality":0.05,"displayP3":true})", Format::jpeg, 0.94, Kind::original, 0,
       "1920", false},
      {R"({"format":"PNG","quality":1.5,"displayP3":true})", Format::jpeg, 0.94, Kind::original, 0,
       "1920", false},
      {R"({"format":"PNG","longEdge":0,"quality":0.8,"displayP3":true})", Format::jpeg, 0.94,
       Kind::original, 0, "1920", false},
      {R"({"format":"PNG","longEdge":70000,"quality":0.8,"displayP3":true})", Format::jpeg, 0.94,
       Kind::original, 0, "1920", false},
      {R"({"format":"PNG","quality":"0.8","displayP3":true})", Format::jpeg, 0.94, Kind::original,
       0, "1920", false},
      {R"({"format":"PNG",)", Format::jpeg, 0.94, Kind::original, 0, "1920", false},
      {nullptr, Format::jpeg, 0.94, Kind::original, 0, "1920", false},
  };
  ExportHarness scene;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.json ? each.json : "no file");
    // Removing the last round's file is what makes the null row a real case of no file. Removing a
    // file that does not exist is no error.
    std::filesystem::remove(scene.settingsFile());
    if (each.json != nullptr) {
      scene.saveSettings(each.json);
    }
    ExportSheet* sheet = scene.open();
    ASSERT_NE(sheet, nullptr);
    const ExportDraft& draft = sheet->draft();
    EXPECT_EQ(draft.options.format, each.format);
    // An exact comparison of doubles is meant here: the quality has to come out of the file
    // without being rounded to the slider's steps.
    EXPECT_EQ(draft.options.quality, each.quality);
    EXPECT_EQ(draft.edge.kind, each.edge);
    EXPECT_EQ(draft.edge.pixels, each.preset);
    EXPECT_EQ(draft.customEdge, each.customEdge);
    EXPECT_EQ(draft.options.displayP3, each.displayP3);
    // Never saved, never carried over.
    EXPECT_EQ(draft.options.prefix, "");
    EXPECT_EQ(draft.options.watermark, "");
    EXPECT_FALSE(draft.options.cameraInfo);
    // isVisibleTo() asks whether the slider itself is hidden within the sheet, whatever the state
    // of the sheet's own window.
    EXPECT_EQ(named<QSlider>(sheet, "quality")->isVisibleTo(sheet), each.format == Format::jpeg);
    EXPECT_EQ(named<QComboBox>(sheet, "space")->currentIndex(), each.displayP3 ? 1 : 0);
    // The sheet has to be gone before the next round, since only a newly raised one reads the next
    // file.
    scene.key(sheet, Qt::Key_Escape);
    ASSERT_TRUE(scene.closed());
  }
}

TEST(ExportSheetTest, ThePresetAndTheTypedLongEdge) {
  ExportHarness scene;
  scene.saveSettings(R"({"format":"JPEG","longEdge":2048,"quality":0.9,"displayP3":false})");
  ExportSheet* sheet = scene.open();
  auto* edge = named<QComboBox>(sheet, "edge");
  auto* custom = named<QLineEdit>(sheet, "customEdge");
  auto* error = named<QLabel>(sheet, "edgeError");
  EXPECT_EQ(edge->currentText(), QStringLiteral("2048 px"));
  EXPECT_FALSE(custom->isVisibleTo(sheet));
  // The custom entry is the last one, so counting from the end does not depend on how many presets
  // stand before it.
  edge->setCurrentIndex(edge->count() - 1);
  EXPECT_EQ(edge->currentText(), QStringLiteral("自定义"));
  ASSERT_TRUE(custom->isVisibleTo(sheet));
  // Switching from a preset to a typed size starts from the preset's number and not from an empty
  // field.
  EXPECT_EQ(custom->text(), QStringLiteral("2048"));

  // Each text is paired with the edge it must give, or with nothing if refused. 1 and 65535 are
  // the two ends of the range. A sign, a leading blank, full-width digits and an empty field are
  // refused although a lenient parser might read some of them as numbers.
  const std::vector<std::pair<QString, std::optional<int>>> typed{
      {QStringLiteral("65535"), 65535},        {QStringLiteral("1"), 1},
      {QStringLiteral("65536"), std::nullopt}, {QStringLiteral("0"), std::nullopt},
      {QStringLiteral("+5"), std::nullopt},    {QStringLiteral(" 5"), std::nullopt},
      {QStringLiteral("１２"), std::nullopt},  {QString(), std::nullopt},
  };
  for (const auto& [text, pixels] : typed) {
    SCOPED_TRACE(text.toStdString());
    ExportHarness::type(custom, text);
    // One typed text decides four things at once: whether the draft has an output, its long edge,
    // the error line and the confirm button. Checking them together keeps the form from offering
    // an export its draft would refuse.
    const std::optional<ostrel::ExportOptions> output = sheet->draft().output();
    EXPECT_EQ(output.has_value(), pixels.has_value());
    if (output) {
      EXPECT_EQ(output->longEdge, pixels);
    }
    EXPECT_EQ(error->isVisibleTo(sheet), !pixels);
    EXPECT_EQ(ExportHarness::choose(sheet)->isEnabled(), pixels.has_value());
    // An invalid typed edge is no default.
    EXPECT_TRUE(ExportHarness::restore(sheet)->isEnabled());
  }
  // The last text typed was the empty one, so the form is still invalid here and for the Return
  // key that follows.
  EXPECT_EQ(error->text(), QStringLiteral("请输入 1 到 65535 的整数"));
  // Return does nothing while the edge is invalid.
  scene.key(sheet, Qt::Key_Return);
  EXPECT_TRUE(scene.seams.chooser->requests.empty());
}

TEST(ExportSheetTest, TheNamingSampleFollowsFormatAndPrefix) {
  ExportHarness scene;
  ExportSheet* sheet = scene.open();
  auto* sample = named<pelorin::ElidedLabel>(sheet, "sample");
  auto* prefix = named<QLineEdit>(sheet, "prefix");
  EXPECT_EQ(prefix->placeholderText(), QStringLiteral("沿用原名"));
  EXPECT_EQ(named<QLineEdit>(sheet, "watermark")->placeholderText(), QStringLiteral("无"));
  // Without a prefix the sample is the first photo's own name with the extension of the chosen
  // format.
  EXPECT_EQ(sample->text(), QStringLiteral("IMG_1.jpg"));
  ExportHarness::format(sheet, 2);
  EXPECT_EQ(sample->text(), QStringLiteral("IMG_1.tiff"));
  ExportHarness::format(sheet, 1);
  EXPECT_EQ(sample->text(), QStringLiteral("IMG_1.png"));
  // Blanks around the prefix are dropped, and a prefix replaces the original name by a four-digit
  // number: "  旅行 " gives 旅行-0001, with .png from the format chosen just before.
  ExportHarness::type(prefix, QStringLiteral("  旅行 "));
  EXPECT_EQ(sample->text(), QStringLiteral("旅行-0001.png"));
  // The label may shorten what it draws, so the tooltip carries the full name.
  EXPECT_EQ(sample->toolTip(), sample->text());
  EXPECT_TRUE(ExportHarness::choose(sheet)->isEnabled());
  // A refused prefix puts its reason where the sample name stood and switches the confirm button
  // off. The slash and the colon share one message.
  const std::vector<std::pair<QString, QString>> refused{
      {QStringLiteral(".hidden"), QStringLiteral("前缀不能以点开头")},
      {QStringLiteral("a/b"), QStringLiteral("前缀不能包含 /、冒号或控制字符")},
      {QStringLiteral("a:b"), QStringLiteral("前缀不能包含 /、冒号或控制字符")},
  };
  for (const auto& [text, message] : refused) {
    ExportHarness::type(prefix, text);
    EXPECT_EQ(sample->text(), message);
    EXPECT_FALSE(ExportHarness::choose(sheet)->isEnabled());
  }
}

// Unlike photo information, which ends at once without a photo, export still raises its sheet. It
// then has no first export to build a sample name from, so the sample stays empty and the confirm
// button stays off.
TEST(ExportSheetTest, WithoutAPhotoTheSampleIsEmptyAndNothingCanStart) {
  ExportHarness scene;
  ostrel::Selection hidden = scene.model().selection();
  hidden.query = "no photo is called this";
  scene.model().setSelection(hidden);
  scene.model().refresh();
  deliver();
  scene.model().setAction(LibraryAction::export_);
  deliver();
  auto* sheet = qobject_cast<ExportSheet*>(scene.sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->firstExport());
  EXPECT_EQ(named<pelorin::ElidedLabel>(sheet, "sample")->text(), QString());
  EXPECT_FALSE(ExportHarness::choose(sheet)->isEnabled());
}

TEST(ExportSheetTest, QualityHidesForLosslessFormatsAndMovesInWholePercent) {
  ExportHarness scene;
  ExportSheet* sheet = scene.open();
  auto* slider = named<QSlider>(sheet, "quality");
  auto* percent = named<QLabel>(sheet, "percent");
  // The scene has no settings file, so the slider starts at the default quality of 0.94.
  EXPECT_EQ(slider->value(), 94);
  EXPECT_EQ(percent->text(), QStringLiteral("94%"));
  slider->setFocus();
  // One key press is one whole percent: 94 becomes 93, and the draft holds exactly 93 / 100.0,
  // with no remainder from repeated subtraction.
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(sheet->draft().options.quality, 93 / 100.0);
  EXPECT_EQ(percent->text(), QStringLiteral("93%"));
  // PNG only hides the slider. The quality stays in the draft, so going back to JPEG finds 93
  // again and not the default.
  ExportHarness::format(sheet, 1);
  EXPECT_FALSE(slider->isVisibleTo(sheet));
  EXPECT_EQ(sheet->draft().options.quality, 0.93);
  ExportHarness::format(sheet, 0);
  EXPECT_TRUE(slider->isVisibleTo(sheet));
  EXPECT_EQ(slider->value(), 93);
}

TEST(ExportSheetTest, RestoreDefaultsIsOffExactlyWhileTheOutputIsTheDefault) {
  ExportHarness scene;
  ExportSheet* sheet = scene.open();
  QPushButton* restore = ExportHarness::restore(sheet);
  EXPECT_FALSE(restore->isEnabled());
  // A typed size while the original size is chosen changes no output.
  ExportHarness::type(named<QLineEdit>(sheet, "customEdge"), QStringLiteral("3000"));
  EXPECT_FALSE(restore->isEnabled());
  // Ticking and unticking the box brings the button back to off, so it follows a comparison with
  // the defaults and not a note that something was touched.
  named<QCheckBox>(sheet, "cameraInfo")->click();
  EXPECT_TRUE(restore->isEnabled());
  named<QCheckBox>(sheet, "cameraInfo")->click();
  EXPECT_FALSE(restore->isEnabled());
  // Three different controls are changed, so that one click has to reset the text, the colour
  // space and the long edge together.
  ExportHarness::type(named<QLineEdit>(sheet, "watermark"), QStringLiteral("© 2026"));
  named<QComboBox>(sheet, "space")->setCurrentIndex(1);
  named<QComboBox>(sheet, "edge")->setCurrentIndex(3);
  ASSERT_TRUE(restore->isEnabled());
  click(restore);
  EXPECT_FALSE(restore->isEnabled());
  EXPECT_EQ(sheet->draft().output(), ostrel::ExportOptions());
  EXPECT_EQ(named<QLineEdit>(sheet, "watermark")->text(), QString());
  EXPECT_EQ(named<QComboBox>(sheet, "edge")->currentIndex(), 0);
  // Restoring saves nothing.
  EXPECT_FALSE(std::filesystem::exists(scene.settingsFile()));
}

TEST(ExportSheetTest, ACancelledFolderPanelKeepsTheFormAndTheSavedDefaults) {
  ExportHarness scene;
  scene.saveSettings(R"({"format":"PNG","longEdge":2560,"quality":0.7,"displayP3":true})");
  const std::string before = scene.savedText();
  ExportSheet* sheet = scene.open();
  // An unsaved prefix is typed so that the form holds something the cancelled panel could lose.
  ExportHarness::type(named<QLineEdit>(sheet, "prefix"), QStringLiteral("trip"));
  // This has to be a copy: the sheet's own draft goes on changing, and a reference would compare
  // it with itself below.
  const ExportDraft draft = sheet->draft();
  // Return asks for the folder; the panel is cancelled.
  named<QLineEdit>(sheet, "prefix")->setFocus();
  scene.key(sheet, Qt::Key_Return);
  ASSERT_EQ(scene.seams.chooser->requests.size(), 1u);
  EXPECT_EQ(scene.seams.chooser->requests[0].title, QStringLiteral("导出 2 张照片"));
  // The prompt names the format from the saved settings, and the title counts the selected photos.
  EXPECT_EQ(scene.seams.chooser->requests[0].prompt, QStringLiteral("导出 PNG"));
  EXPECT_EQ(scene.sheet(), sheet);
  EXPECT_EQ(scene.model().action(), LibraryAction::export_);
  EXPECT_EQ(sheet->draft().output(), draft.output());
  EXPECT_EQ(named<QLineEdit>(sheet, "prefix")->text(), QStringLiteral("trip"));
  EXPECT_EQ(scene.savedText(), before);
  // Escape closes without saving.
  scene.key(sheet, Qt::Key_Escape);
  EXPECT_TRUE(scene.closed());
  EXPECT_EQ(scene.savedText(), before);
}

TEST(ExportSheetTest, AChosenFolderExportsAndTheSavedQualitySurvivesUnchanged) {
  ExportHarness scene;
  fixtures::TempDir out;
  // This one answer serves all the exports below.
  scene.seams.chooser->answer = {out.path()};
  // 0.945 and 0.333 lie between two whole percents. The slider can only stand on a whole one, so
  // writing its position back would change the file. An untouched slider has to leave the saved
  // number alone.
  for (const double quality : {0.94, 0.945, 0.333}) {
    SCOPED_TRACE(quality);
    pelorin::ExportSettings{Format::jpeg, 1280, quality, true}.save(scene.h.database);
    const std::string before = scene.savedText();
    ExportSheet* sheet = scene.open();
    click(ExportHarness::choose(sheet));
    EXPECT_TRUE(scene.closed());
    // The click only starts the export, so finish() comes before the file is compared.
    harness::finish(scene.model());
    EXPECT_EQ(scene.savedText(), before);
    EXPECT_EQ(pelorin::ExportSettings::load(scene.h.database)->quality, quality);
  }
  EXPECT_TRUE(std::filesystem::exists(out / "IMG_1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(out / "IMG_2.jpg"));

  // Moving the slider writes the step it lands on.
  ExportSheet* sheet = scene.open();
  // The last saved quality was 0.333, so the slider stands at 33. One step to the right gives 34,
  // and this time the export saves 0.34.
  named<QSlider>(sheet, "quality")->setFocus();
  QTest::keyClick(named<QSlider>(sheet, "quality"), Qt::Key_Right);
  click(ExportHarness::choose(sheet));
  harness::finish(scene.model());
  EXPECT_EQ(pelorin::ExportSettings::load(scene.h.database)->quality, 34 / 100.0);
}

} // namespace
