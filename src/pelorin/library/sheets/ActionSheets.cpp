#include "pelorin/library/sheets/ActionSheets.hpp"

#include "pelorin/library/sheets/ExportSheet.hpp"
#include "pelorin/library/sheets/HistorySheet.hpp"
#include "pelorin/library/sheets/OfflineReaderSheet.hpp"
#include "pelorin/library/sheets/OrganizeSheet.hpp"
#include "pelorin/library/sheets/RemovalSheet.hpp"
#include "pelorin/previews/LocalPreviews.hpp"
#include "pelorin/tools/CompareSheet.hpp"
#include "pelorin/tools/DuplicateSheet.hpp"
#include "pelorin/tools/PhotoInfo.hpp"
#include "pelorin/tools/XMPSheet.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QDialog>

namespace pelorin {

void useActionSheets(LibraryParts& parts) {
  parts.action = [previous = parts.action](Workspace& workspace, LibraryAction action,
                                           QWidget* parent) -> QDialog* {
    switch (action) {
    case LibraryAction::upload:
      // The upload sheet needs the application's uploads folder: the application sets it over
      // these (app/WindowParts); until then the factory set before answers.
      return previous(workspace, action, parent);
    case LibraryAction::export_:
      return new ExportSheet(workspace, parent);
    case LibraryAction::organize:
      return new OrganizeSheet(workspace, parent);
    case LibraryAction::compare:
      return CompareSheet::make(workspace, parent);
    case LibraryAction::remove:
      return new RemovalSheet(workspace, parent);
    case LibraryAction::history:
      return new HistorySheet(workspace, parent);
    case LibraryAction::duplicates:
      return DuplicateSheet::make(workspace, parent);
    case LibraryAction::offline:
      return new OfflineReaderSheet(workspace.selectedPhotos(), LocalPreviews::shared(), parent);
    case LibraryAction::xmp:
      return XMPSheet::make(workspace, parent);
    case LibraryAction::info:
      // Information about no photo is nothing to show: the command ends at once rather than
      // leaving an empty sheet that blocks the window.
      if (workspace.current() == nullptr) {
        workspace.setAction(std::nullopt);
        return nullptr;
      }
      return PhotoInfo::make(workspace, parent);
    }
    return nullptr;
  };
}

} // namespace pelorin
