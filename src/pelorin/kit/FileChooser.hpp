#pragma once

// The open panel behind an interface: commands ask it for files or folders and get the chosen
// paths back, or nothing when the user cancels. The window installs the dialog-based chooser as
// the standard one at start; tests hand a chooser that answers for the user.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <vector>

namespace pelorin {

struct ChooserRequest {
  QString title;
  // The text of the accepting button.
  QString prompt;
  bool files = true;
  bool folders = false;
  bool multiple = false;
  bool createFolders = false;
  // The file name extensions that may be chosen, lower case and without the dot; empty allows
  // every file.
  QStringList extensions;
};

class FileChooser {
public:
  virtual ~FileChooser() = default;

  // Shows the panel modally; the chosen absolute paths, empty when the user cancelled.
  virtual std::vector<std::filesystem::path> choose(const ChooserRequest& request) = 0;

  // The application's chooser: the one installed with setStandard, else one that always answers
  // as if the user cancelled (a program without a window cannot ask).
  static std::shared_ptr<FileChooser> standard();
  static void setStandard(std::shared_ptr<FileChooser> chooser);
};

} // namespace pelorin
