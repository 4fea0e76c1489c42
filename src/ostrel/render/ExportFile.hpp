#pragma once

// Writes one exported photo into the user's folder without ever replacing or half-writing a
// file there. The bytes go to a hidden ".pelorin-…" temporary file in the target folder, created
// exclusively and flushed, then move to the final name with a rename that refuses to replace
// anything (through the Files module, which falls back to link and unlink on file systems that
// lack the exclusive rename). A taken name moves on to the numbered names "IMG_1-2.jpg",
// "IMG_1-3.jpg" and so on, so two exports, or an export and another program, racing for one
// name each keep their own file.
//
// After any failure or cancellation no temporary file remains and no existing file has been
// touched; a final file exists only when the call returned its path.

#include "ostrel/base/Error.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "ostrel/model/Models.hpp"

#include <filesystem>
#include <string_view>

namespace ostrel::Renderer {

// Names, encodes and publishes the photo at the 1-based `index` of an export into `folder`;
// returns the path written. Throws OstrelError "导出文件夹不可用" when the folder is not an
// existing directory (before encoding), the naming and encoding errors of ExportOptions,
// FileError for file-system failures, and Cancelled.
std::filesystem::path exportPhoto(const Photo& photo, const std::filesystem::path& folder,
                                  const ExportOptions& options, int index,
                                  const CancelToken& cancel = {});

// Places `bytes` at `destination`, or at the first free numbered variant of it; returns the
// path actually written. Throws FileError and Cancelled.
std::filesystem::path publish(std::string_view bytes, const std::filesystem::path& destination,
                              const CancelToken& cancel = {});

// The n-th name tried for `destination`: itself for n = 1, then the name without its extension,
// "-", n and the extension ("IMG_1-2.jpg").
std::filesystem::path numberedName(const std::filesystem::path& destination, int n);

} // namespace ostrel::Renderer
