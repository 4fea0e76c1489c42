#pragma once

// Visual fingerprints of pictures and the grouping of similar pictures for the file audit.
//
// A signature is a 64-bit difference hash of a tiny grey thumbnail, its mean grey level and its
// orientation (landscape or portrait). Two pictures are similar when their orientation agrees,
// their brightness differs by at most 30 grey levels and their hashes differ in at most 6 bits.
// The file audit (FileAudit.hpp) computes one signature per photo and groups them here.

#include "imaging/Bitmap.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::FileAudit {

struct Signature {
  std::uint64_t bits = 0;
  // Mean grey level of the 8 × 8 compared pixels, 0 to 255.
  int brightness = 0;
  // The thumbnail is at least as wide as it is high (after the orientation transform).
  bool landscape = false;

  // Longest side of the thumbnail a signature is taken from, in pixels.
  static constexpr int thumbnailSize = 96;

  // The signature of an upright picture (orientation already applied), in these steps:
  //  1. Grey level of each pixel from its sRGB-encoded samples with the Rec. 601 luma weights,
  //     grey = (77 R + 150 G + 29 B + 128) >> 8 on 8-bit samples (wider samples are first
  //     brought to 8 bits). Alpha is ignored.
  //  2. The grey thumbnail: when the picture's longest side exceeds 96 pixels it is reduced to
  //     fit 96 (the other side rounded to the nearest pixel, at least 1) by area averaging, each
  //     thumbnail pixel the coverage-weighted mean of the picture pixels under it, rounded to the
  //     nearest grey level. Smaller pictures are used as they are.
  //  3. The thumbnail is stretched to exactly 9 × 8 by the same area averaging, rounded.
  //  4. For each row from the top and each of its first 8 pixels from the left, `bits` shifts
  //     left by one and takes 1 when the pixel is strictly darker than its right neighbour.
  //  5. `brightness` is the sum of those 64 pixels divided by 64, rounded down; `landscape` is
  //     thumbnail width ≥ thumbnail height.
  // Nothing for an empty bitmap.
  static std::optional<Signature> of(const imaging::Bitmap& picture);

  // The signature of the first image of the file at `path`, decoded only as far as a 96-pixel
  // thumbnail needs (an embedded thumbnail when the file has one, else a reduced decode), with
  // the image's orientation applied. Nothing when the file cannot be decoded.
  static std::optional<Signature> read(const std::string& path);

  // True when this signature is close enough to a group's reference signature: the same
  // orientation, brightness within 30 and at most 6 differing hash bits.
  bool matches(const Signature& reference) const;

  bool operator==(const Signature&) const = default;
};

// Groups signatures in the given order: each one joins the first earlier group whose reference
// (the signature that opened it) it matches, otherwise it opens a group of its own. Absent
// signatures take part in no group. Gives the indices of the members of every group, groups in
// the order they were opened, members in the given order; single-member groups included.
std::vector<std::vector<std::size_t>>
similarGroups(const std::vector<std::optional<Signature>>& signatures);

} // namespace ostrel::FileAudit
