#pragma once

// The routing of the library commands: which sheet each LibraryAction shows. The window presents
// it while `Workspace::action` holds the action (LibrarySheets) and clears the action however the
// sheet closes. Four sheets are the library's own command sheets (export, organize, remove,
// history); the others belong to their own tools and size and title themselves.
//
// Every sheet that calls a workspace command clears the action first: the workspace refuses
// commands while a library sheet is open. The export form is the exception; its folder chooser
// asks the workspace while the sheet is open, and the workspace closes it once a folder is chosen.

#include "pelorin/library/LibraryParts.hpp"

namespace pelorin {

// Sets `parts.action` to the sheet of each action. Actions whose sheet is not built keep what
// `parts.action` made before (the plain placeholder by default).
void useActionSheets(LibraryParts& parts);

} // namespace pelorin
