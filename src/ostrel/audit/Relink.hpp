#pragma once

// Plans the relinking of a folder whose originals now live under another folder (a folder moved
// or renamed, a copied or re-mounted disk). It only reads the file system and returns updated
// copies of the photos that can be re-pointed; it never moves a file and never writes the
// catalog (the catalog writer checks every relinked original again before saving it).
//
// A photo is relinked only when its path lies strictly inside the old folder, its original is no
// longer usable there (missing, changed, or never stamped), a regular file exists at the same
// relative path inside the new folder reached only through real directories, and the new path
// does not already belong to another photo. Paths are handled as lists of components, never as
// string prefixes; a symbolic link on a checked path refuses the whole plan.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::Relink {

// True when the folder at `path` compares file names without regard to letter case: its file
// system is FAT (vfat, msdos), exFAT, NTFS (ntfs, ntfs3, ntfs-3g over fuseblk) or SMB/CIFS, or
// the folder itself has the case-folding attribute of ext4/f2fs. False when the question cannot
// be answered.
bool ignoresCase(const std::string& path);

// The relinked copies of the photos under `oldFolder` whose originals are now found under
// `newFolder`, in input order: each is `Photo::reconnect` to the new file (new path and stamp,
// capture cleared) with its source moved along (see Relink.cpp). Both folders are absolute local
// paths. Throws `OstrelError` with a final message, and nothing partial:
// - "请选择本地文件夹或已挂载的卷" when a folder's path is not a valid absolute path;
// - "原片路径无效" for a photo inside the old folder whose path has ".", ".." or a backslash
//   among its components below the folder, "//" or a control character;
// - "无法通过符号链接「NAME」关联原片" for a symbolic link on a checked path ("/tmp" and "/var"
//   excepted);
// - "「FILE」已在图库中" when a new path belongs to another photo of the list or to two planned
//   photos (letter case ignored when the new folder's volume ignores it).
// Photos whose path or new path is not valid UTF-8 are left out. Checks `cancel` between photos
// and then throws `Cancelled`. `ignoresCaseOf` answers, at most once and only when needed,
// whether the new folder's volume ignores letter case.
std::vector<Photo> prepare(const std::vector<Photo>& photos, const std::string& oldFolder,
                           const std::string& newFolder, const CancelToken& cancel = {},
                           bool (*ignoresCaseOf)(const std::string& folder) = ignoresCase);

// The non-empty parts of a path split at "/"; doubled and trailing slashes give no parts.
std::vector<std::string> components(std::string_view path);

} // namespace ostrel::Relink
