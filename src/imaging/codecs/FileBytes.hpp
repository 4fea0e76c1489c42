#pragma once

// Reads whole files (or their first bytes) into memory for the decoders that work on buffers,
// refusing files larger than the caller's cap before allocating.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace imaging {

// The whole file. Throws ImagingError when it cannot be read or is larger than maxBytes.
std::vector<std::byte> readFileBytes(const std::filesystem::path& path, std::int64_t maxBytes);

// Up to `count` leading bytes (fewer when the file is shorter). Throws ImagingError when the file
// cannot be opened.
std::vector<std::byte> readFileHead(const std::filesystem::path& path, std::size_t count);

} // namespace imaging
