#include "imaging/codecs/JpegDcDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/JpegEntropyReader.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imaging {
namespace {

using jpeg::AcTable;
using jpeg::corruptJpeg;
using jpeg::EntropyReader;
using jpeg::HuffmanTable;

constexpr int markerSof0 = 0xC0;
constexpr int markerSof1 = 0xC1;
constexpr int markerSof2 = 0xC2;
constexpr int markerDht = 0xC4;
constexpr int markerSoi = 0xD8;
constexpr int markerEoi = 0xD9;
constexpr int markerSos = 0xDA;
constexpr int markerDqt = 0xDB;
constexpr int markerDri = 0xDD;

// A frame component and the DC coefficient of each of its blocks, on the grid of whole MCUs.
struct Component {
  int id = 0;
  int h = 1;
  int v = 1;
  int quantTable = 0;
  int blocksWide = 0; // blocks that hold samples
  int blocksHigh = 0;
  int stride = 0; // blocks per row of the MCU grid
  std::vector<std::int16_t> dc;
  // The quantiser of the DC coefficient, fixed when the component first appears in a scan.
  std::optional<int> quantiser;
  int predictor = 0;
  // Sequential files only: the side of the component's inverse DCT at scale 1/8 as libjpeg
  // chooses it (2 for chroma sampled at half the luma's resolution both ways, else 1), for a
  // side of 2 its quantisers in zigzag order, and its samples (side × side per block), each
  // repeated over `across` × `down` pixels of the 1/8 picture.
  int scaled = 1;
  int across = 1; // output pixels per sample, across and down
  int down = 1;
  std::array<std::uint16_t, 64> quantisers{};
  std::vector<std::uint8_t> samples;
};

struct Scan {
  std::vector<Component*> components;
  std::vector<const HuffmanTable*> tables;
  std::vector<const AcTable*> acTables; // sequential scans
  int ss = 0, se = 0, ah = 0, al = 0;
};

int channelsOf(JpegColour colour) {
  switch (colour) {
  case JpegColour::Grey:
    return 1;
  case JpegColour::YCbCr:
  case JpegColour::RGB:
    return 3;
  case JpegColour::CMYK:
  case JpegColour::YCCK:
    break;
  }
  return 4;
}

int ceilDiv(std::int64_t value, std::int64_t by) {
  return static_cast<int>((value + by - 1) / by);
}

// libjpeg's fixed-point YCbCr → RGB tables (16 fraction bits, rounded).
struct YccTables {
  std::array<int, 256> crToR{}, cbToB{};
  std::array<std::int32_t, 256> crToG{}, cbToG{};
  YccTables() {
    constexpr auto fix = [](double x) { return static_cast<std::int32_t>(x * 65536.0 + 0.5); };
    constexpr std::int32_t half = 1 << 15;
    for (int i = 0; i < 256; ++i) {
      const int x = i - 128;
      crToR[i] = (fix(1.40200) * x + half) >> 16;
      cbToB[i] = (fix(1.77200) * x + half) >> 16;
      crToG[i] = -fix(0.71414) * x;
      cbToG[i] = -fix(0.34414) * x + half;
    }
  }
};

std::uint8_t clampSample(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// libjpeg's limit on an inverse DCT's output (its post-IDCT range table): a clamp for values
// within ±512 of the centre, the low ten bits wrapping beyond, as corrupt data may reach.
std::uint8_t idctSample(std::int64_t value) {
  const auto wrapped = static_cast<int>(value & 1023);
  if (wrapped < 128)
    return static_cast<std::uint8_t>(wrapped + 128);
  if (wrapped < 512)
    return 255;
  if (wrapped < 896)
    return 0;
  return static_cast<std::uint8_t>(wrapped - 896);
}

// The zigzag index of each natural-order coefficient (row × 8 + column).
constexpr std::array<std::uint8_t, 64> zigzagOf = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

// libjpeg's 2 × 2 inverse DCT of a block (jpeg_idct_2x2: its islow constants and rounding, the
// odd frequencies only), given in zigzag order with its quantisers; `out` and `out + stride` get
// the two rows.
void inverseDct2x2(const std::int16_t* zigzag, const std::array<std::uint16_t, 64>& quantisers,
                   std::uint8_t* out, std::size_t stride) {
  constexpr std::int64_t c7 = -5906, c5 = 6967, c3 = -10426, c1 = 29692; // FIX() at 13 bits
  const auto at = [&](int row, int column) {
    const int z = zigzagOf[static_cast<std::size_t>(row * 8 + column)];
    return std::int64_t{zigzag[z]} * quantisers[static_cast<std::size_t>(z)];
  };
  // Columns 0, 1, 3, 5 and 7 into two rows of work (scaled by 4).
  std::int64_t work[2][8] = {};
  for (const int column : {0, 1, 3, 5, 7}) {
    const std::int64_t even = at(0, column) * (std::int64_t{1} << 15);
    const std::int64_t odd =
        at(7, column) * c7 + at(5, column) * c5 + at(3, column) * c3 + at(1, column) * c1;
    work[0][column] = (even + odd + (1 << 12)) >> 13;
    work[1][column] = (even - odd + (1 << 12)) >> 13;
  }
  for (int row = 0; row < 2; ++row) {
    const std::int64_t* w = work[row];
    const std::int64_t even = w[0] * (std::int64_t{1} << 15);
    const std::int64_t odd = w[7] * c7 + w[5] * c5 + w[3] * c3 + w[1] * c1;
    std::uint8_t* line = out + stride * static_cast<std::size_t>(row);
    line[0] = idctSample((even + odd + (1 << 19)) >> 20);
    line[1] = idctSample((even - odd + (1 << 19)) >> 20);
  }
}

void yccToRgb(const std::uint8_t* ycc, std::uint8_t* rgb) {
  static const YccTables t;
  const int y = ycc[0];
  rgb[0] = clampSample(y + t.crToR[ycc[2]]);
  rgb[1] = clampSample(y + ((t.cbToG[ycc[1]] + t.crToG[ycc[2]]) >> 16));
  rgb[2] = clampSample(y + t.cbToB[ycc[1]]);
}

class DcDecoder {
public:
  // `sequential`: the file is a sequential one (SOF0 or SOF1), decoded from its one scan;
  // otherwise a progressive one.
  DcDecoder(std::span<const std::byte> file, JpegColour colour, int maxPixelSize, bool sequential)
      : file_(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), colour_(colour),
        maxPixelSize_(maxPixelSize), sequential_(sequential) {}

  JpegEighth run();

private:
  // The next segment's payload (after its length), advancing past it.
  std::span<const std::uint8_t> segment();
  void readFrame(std::span<const std::uint8_t> s);
  void readHuffmanTables(std::span<const std::uint8_t> s);
  void readQuantTables(std::span<const std::uint8_t> s);
  void readRestartInterval(std::span<const std::uint8_t> s);
  Scan readScanHeader(std::span<const std::uint8_t> s);
  void decodeDcScan(const Scan& scan);
  void decodeMcu(const Scan& scan, EntropyReader& reader, int mcuX, int mcuY);
  // A sequential scan's AC coefficients of one block: kept for a component of side 2, whose
  // samples it then makes, else passed over.
  void readAc(const Scan& scan, std::size_t i, EntropyReader& reader, int x, int y);
  // Sequential files: libjpeg's side of each component's inverse DCT at scale 1/8; refuses
  // sampling that libjpeg would upsample after the transform.
  void chooseScaledSides();
  JpegEighth picture() const;

  std::span<const std::uint8_t> file_;
  JpegColour colour_;
  int maxPixelSize_;
  std::size_t position_ = 0;
  int width_ = 0, height_ = 0, hMax_ = 1, vMax_ = 1, mcusWide_ = 0, mcusHigh_ = 0;
  std::vector<Component> components_;
  bool sequential_;
  std::array<HuffmanTable, 4> dcTables_;
  std::array<HuffmanTable, 4> acTables_;
  std::array<std::optional<AcTable>, 4> fastAcTables_;
  std::array<std::optional<std::array<std::uint16_t, 64>>, 4> quantisers_; // zigzag order
  int restartInterval_ = 0;
};

std::span<const std::uint8_t> DcDecoder::segment() {
  if (file_.size() - position_ < 2)
    corruptJpeg("premature end of data");
  const std::size_t length = std::size_t{file_[position_]} << 8 | file_[position_ + 1];
  if (length < 2 || length > file_.size() - position_)
    corruptJpeg("premature end of data");
  const auto payload = file_.subspan(position_ + 2, length - 2);
  position_ += length;
  return payload;
}

void DcDecoder::readFrame(std::span<const std::uint8_t> s) {
  if (!components_.empty())
    corruptJpeg("more than one frame");
  if (s.size() < 6 || s[0] != 8)
    corruptJpeg("unsupported frame");
  height_ = s[1] << 8 | s[2];
  width_ = s[3] << 8 | s[4];
  const int count = s[5];
  if (count != channelsOf(colour_) || s.size() != 6 + std::size_t{3} * count)
    corruptJpeg("bogus frame header");
  checkDecodeSize(width_, height_, 1, "JPEG");
  components_.resize(static_cast<std::size_t>(count));
  for (int c = 0; c < count; ++c) {
    Component& component = components_[static_cast<std::size_t>(c)];
    const std::uint8_t* field = s.data() + 6 + 3 * c;
    component.id = field[0];
    component.h = field[1] >> 4;
    component.v = field[1] & 15;
    component.quantTable = field[2];
    if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 ||
        component.quantTable > 3)
      corruptJpeg("bogus sampling factors");
    hMax_ = std::max(hMax_, component.h);
    vMax_ = std::max(vMax_, component.v);
  }
  mcusWide_ = ceilDiv(width_, 8 * hMax_);
  mcusHigh_ = ceilDiv(height_, 8 * vMax_);
  const std::int64_t pixels = std::int64_t{ceilDiv(width_, 8)} * ceilDiv(height_, 8);
  std::int64_t bytes = pixels * (channelsOf(colour_) + Bitmap::channels);
  for (const Component& component : components_) {
    if (hMax_ % component.h != 0 || vMax_ % component.v != 0)
      corruptJpeg("fractional sampling");
    bytes += std::int64_t{mcusWide_} * component.h * mcusHigh_ * component.v * 2;
  }
  checkDecodeBytes(bytes, maxPixelSize_, "JPEG");
  for (Component& component : components_) {
    component.blocksWide = ceilDiv(std::int64_t{width_} * component.h, 8 * hMax_);
    component.blocksHigh = ceilDiv(std::int64_t{height_} * component.v, 8 * vMax_);
    component.stride = mcusWide_ * component.h;
    component.dc.assign(static_cast<std::size_t>(component.stride) *
                            static_cast<std::size_t>(mcusHigh_ * component.v),
                        0);
  }
  if (sequential_)
    chooseScaledSides();
}

void DcDecoder::chooseScaledSides() {
  for (Component& component : components_) {
    int side = 1;
    while (side < 8 && hMax_ % (component.h * side * 2) == 0 &&
           vMax_ % (component.v * side * 2) == 0)
      side *= 2;
    // At this scale libjpeg upsamples by replication alone (its smoothing upsamplers need a
    // larger scale), so a component of coarser samples is its samples repeated.
    if (side > 2 || hMax_ % (component.h * side) != 0 || vMax_ % (component.v * side) != 0)
      corruptJpeg("sampling beyond a 2 x 2 transform at scale 1/8");
    component.scaled = side;
    component.across = hMax_ / (component.h * side);
    component.down = vMax_ / (component.v * side);
    component.samples.assign(component.dc.size() * static_cast<std::size_t>(side * side), 0);
  }
}

void DcDecoder::readHuffmanTables(std::span<const std::uint8_t> s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const int kind = s[at] >> 4;
    const int slot = s[at] & 15;
    ++at;
    if (kind > 1 || slot > 3)
      corruptJpeg("bogus Huffman table");
    // A progressive file's AC tables are read to stay in step but never kept: their scans are
    // skipped.
    HuffmanTable table;
    table.read(s, at);
    if (kind == 0) {
      dcTables_[static_cast<std::size_t>(slot)] = table;
    } else if (sequential_) {
      acTables_[static_cast<std::size_t>(slot)] = table;
      fastAcTables_[static_cast<std::size_t>(slot)].emplace(
          acTables_[static_cast<std::size_t>(slot)]);
    }
  }
}

void DcDecoder::readQuantTables(std::span<const std::uint8_t> s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const int precision = s[at] >> 4;
    const int slot = s[at] & 15;
    ++at;
    const std::size_t size = precision == 0 ? 64 : 128;
    if (precision > 1 || slot > 3 || s.size() - at < size)
      corruptJpeg("bogus quantisation table");
    std::array<std::uint16_t, 64>& table = quantisers_[static_cast<std::size_t>(slot)].emplace();
    for (std::size_t i = 0; i < 64; ++i)
      table[i] = static_cast<std::uint16_t>(
          precision == 0 ? s[at + i] : s[at + 2 * i] << 8 | s[at + 2 * i + 1]);
    at += size;
  }
}

void DcDecoder::readRestartInterval(std::span<const std::uint8_t> s) {
  if (s.size() != 2)
    corruptJpeg("bogus restart interval");
  restartInterval_ = s[0] << 8 | s[1];
}

Scan DcDecoder::readScanHeader(std::span<const std::uint8_t> s) {
  if (components_.empty())
    corruptJpeg("scan before frame");
  if (s.empty() || s[0] < 1 || s[0] > 4 || s.size() != 4 + std::size_t{2} * s[0])
    corruptJpeg("bogus scan header");
  Scan scan;
  int blocksInMcu = 0;
  for (int i = 0; i < s[0]; ++i) {
    const int id = s[1 + 2 * i];
    const auto found = std::find_if(components_.begin(), components_.end(),
                                    [&](const Component& c) { return c.id == id; });
    if (found == components_.end() ||
        std::find(scan.components.begin(), scan.components.end(), &*found) != scan.components.end())
      corruptJpeg("bogus component in scan");
    scan.components.push_back(&*found);
    scan.tables.push_back(&dcTables_[static_cast<std::size_t>(s[2 + 2 * i] >> 4 & 3)]);
    if (s[2 + 2 * i] >> 4 > 3)
      corruptJpeg("bogus Huffman table");
    if (sequential_) {
      // Its AC table; a progressive file's DC scans name one that is never read.
      const int slot = s[2 + 2 * i] & 15;
      const std::optional<AcTable>* ac =
          slot < 4 ? &fastAcTables_[static_cast<std::size_t>(slot)] : nullptr;
      if (ac == nullptr || !*ac)
        corruptJpeg("Huffman table not defined");
      scan.acTables.push_back(&**ac);
    }
    blocksInMcu += found->h * found->v;
  }
  const std::uint8_t* tail = s.data() + 1 + 2 * s[0];
  scan.ss = tail[0];
  scan.se = tail[1];
  scan.ah = tail[2] >> 4;
  scan.al = tail[2] & 15;
  const bool dc = scan.ss == 0;
  // A sequential file is decoded here only as one scan of every component, coded as usual.
  if (sequential_ && (scan.ss != 0 || scan.se != 63 || scan.ah != 0 || scan.al != 0 ||
                      scan.components.size() != components_.size()))
    corruptJpeg("not a single sequential scan");
  const bool bad =
      (!sequential_ &&
       (dc ? scan.se != 0 : scan.ss > scan.se || scan.se > 63 || scan.components.size() != 1)) ||
      (scan.ah != 0 && scan.al != scan.ah - 1) || scan.al > 13 ||
      (scan.components.size() > 1 && blocksInMcu > 10);
  if (bad)
    corruptJpeg("bogus progression");
  // libjpeg fixes a component's quantiser when the component first appears in a scan.
  for (Component* component : scan.components) {
    if (component->quantiser)
      continue;
    const auto& table = quantisers_[static_cast<std::size_t>(component->quantTable)];
    if (!table)
      corruptJpeg("quantisation table not defined");
    component->quantiser = (*table)[0];
    component->quantisers = *table;
  }
  if (dc && scan.ah == 0)
    for (const HuffmanTable* table : scan.tables)
      if (!table->defined() || !table->fitsDc())
        corruptJpeg("Huffman table not defined");
  return scan;
}

void DcDecoder::decodeMcu(const Scan& scan, EntropyReader& reader, int mcuX, int mcuY) {
  const bool interleaved = scan.components.size() > 1;
  for (std::size_t i = 0; i < scan.components.size(); ++i) {
    Component& component = *scan.components[i];
    const int across = interleaved ? component.h : 1;
    const int down = interleaved ? component.v : 1;
    for (int by = 0; by < down; ++by)
      for (int bx = 0; bx < across; ++bx) {
        const int x = interleaved ? mcuX * component.h + bx : mcuX;
        const int y = interleaved ? mcuY * component.v + by : mcuY;
        std::int16_t& coefficient =
            component.dc[static_cast<std::size_t>(y) * static_cast<std::size_t>(component.stride) +
                         static_cast<std::size_t>(x)];
        if (scan.ah != 0) {
          if (reader.bits(1) != 0)
            coefficient = static_cast<std::int16_t>(coefficient | 1 << scan.al);
          continue;
        }
        const int size = reader.decode(*scan.tables[i]);
        int difference = reader.bits(size);
        if (size > 0 && difference < 1 << (size - 1))
          difference -= (1 << size) - 1;
        const int last = component.predictor;
        if ((last >= 0 && difference > INT_MAX - last) || (last < 0 && difference < INT_MIN - last))
          corruptJpeg("bogus DC coefficient");
        component.predictor = last + difference;
        coefficient =
            static_cast<std::int16_t>(static_cast<std::uint32_t>(component.predictor) << scan.al);
        if (sequential_)
          readAc(scan, i, reader, x, y);
      }
  }
}

void DcDecoder::readAc(const Scan& scan, std::size_t i, EntropyReader& reader, int x, int y) {
  Component& component = *scan.components[i];
  const std::size_t stride = static_cast<std::size_t>(component.stride);
  const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
  if (component.scaled == 1) {
    reader.readAc(*scan.acTables[i], nullptr);
    // libjpeg's 1 × 1 inverse DCT: DC × quantiser / 8, rounded, centred on 128.
    component.samples[at] =
        idctSample((std::int64_t{component.dc[at]} * component.quantisers[0] + 4) >> 3);
    return;
  }
  std::array<std::int16_t, 64> block{};
  block[0] = component.dc[at];
  reader.readAc(*scan.acTables[i], block.data());
  inverseDct2x2(block.data(), component.quantisers,
                component.samples.data() +
                    (static_cast<std::size_t>(y) * 2 * stride + static_cast<std::size_t>(x)) * 2,
                stride * 2);
}

void DcDecoder::decodeDcScan(const Scan& scan) {
  EntropyReader reader(file_, position_, sequential_);
  // A scan of one component walks that component's own blocks; an interleaved one the MCU grid.
  const bool interleaved = scan.components.size() > 1;
  const int across = interleaved ? mcusWide_ : scan.components[0]->blocksWide;
  const int down = interleaved ? mcusHigh_ : scan.components[0]->blocksHigh;
  for (Component* component : scan.components)
    component->predictor = 0;
  int restartsLeft = restartInterval_;
  int nextRestart = 0;
  for (int y = 0; y < down; ++y)
    for (int x = 0; x < across; ++x) {
      if (restartInterval_ != 0 && restartsLeft == 0) {
        reader.restart(nextRestart);
        nextRestart = (nextRestart + 1) & 7;
        for (Component* component : scan.components)
          component->predictor = 0;
        restartsLeft = restartInterval_;
      }
      if (!reader.exhausted())
        decodeMcu(scan, reader, x, y);
      // libjpeg goes on over data that ran short or lost its restart marker; such a sequential
      // file is left to it.
      if (sequential_ && reader.exhausted())
        corruptJpeg("entropy data ran short");
      --restartsLeft;
    }
  position_ = reader.position();
}

JpegEighth DcDecoder::picture() const {
  JpegEighth out;
  out.width = ceilDiv(width_, 8);
  out.height = ceilDiv(height_, 8);
  out.channels = channelsOf(colour_);
  out.samples.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) *
                     static_cast<std::size_t>(out.channels));
  // The block under each output column, per component (sampling ratios replicate blocks).
  std::vector<std::vector<int>> columns(components_.size());
  for (std::size_t c = 0; c < components_.size(); ++c) {
    const Component& component = components_[c];
    columns[c].resize(static_cast<std::size_t>(out.width));
    for (int x = 0; x < out.width; ++x)
      columns[c][static_cast<std::size_t>(x)] =
          std::min(x / (hMax_ / component.h), component.stride - 1);
  }
  std::uint8_t* sample = out.samples.data();
  for (int y = 0; y < out.height; ++y) {
    std::array<const std::int16_t*, 4> rows{};
    for (std::size_t c = 0; c < components_.size(); ++c) {
      const Component& component = components_[c];
      rows[c] = component.dc.data() + static_cast<std::size_t>(y / (vMax_ / component.v)) *
                                          static_cast<std::size_t>(component.stride);
    }
    for (int x = 0; x < out.width; ++x, sample += out.channels) {
      // Each component's block mean (libjpeg's 1 × 1 inverse DCT: DC × quantiser / 8, rounded,
      // centred on 128).
      for (std::size_t c = 0; c < components_.size(); ++c) {
        const Component& component = components_[c];
        if (!component.samples.empty()) {
          sample[c] = component.samples[static_cast<std::size_t>(y / component.down) *
                                            static_cast<std::size_t>(component.scaled) *
                                            static_cast<std::size_t>(component.stride) +
                                        static_cast<std::size_t>(x / component.across)];
          continue;
        }
        const std::int64_t coefficient = rows[c][columns[c][static_cast<std::size_t>(x)]];
        sample[c] = idctSample((coefficient * component.quantiser.value_or(0) + 4) >> 3);
      }
      if (colour_ == JpegColour::YCbCr || colour_ == JpegColour::YCCK) {
        const std::array<std::uint8_t, 3> ycc{sample[0], sample[1], sample[2]};
        yccToRgb(ycc.data(), sample);
        if (colour_ == JpegColour::YCCK)
          for (int c = 0; c < 3; ++c)
            sample[c] = static_cast<std::uint8_t>(255 - sample[c]);
      }
    }
  }
  return out;
}

JpegEighth DcDecoder::run() {
  if (file_.size() < 2 || file_[0] != 0xFF || file_[1] != markerSoi)
    corruptJpeg("not a JPEG file");
  position_ = 2;
  bool scanned = false;
  for (;;) {
    position_ = jpeg::nextMarker(file_, position_);
    const int marker = file_[position_ + 1];
    position_ += 2;
    if (marker == markerEoi)
      break;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
      continue; // a stray restart marker or TEM: no segment follows
    const auto payload = segment();
    const bool frame =
        sequential_ ? marker == markerSof0 || marker == markerSof1 : marker == markerSof2;
    if (frame) {
      readFrame(payload);
      continue;
    }
    switch (marker) {
    case markerDht:
      readHuffmanTables(payload);
      break;
    case markerDqt:
      readQuantTables(payload);
      break;
    case markerDri:
      readRestartInterval(payload);
      break;
    case markerSos: {
      // libjpeg refuses a second scan of a sequential file once the first is decoded.
      if (sequential_ && scanned)
        corruptJpeg("more than one scan");
      const Scan scan = readScanHeader(payload);
      scanned = true;
      if (scan.ss == 0)
        decodeDcScan(scan);
      else
        position_ = jpeg::skipEntropyData(file_, position_);
      break;
    }
    default:
      // Any other frame type is not ours to decode; application and comment segments are skipped.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        corruptJpeg("not a JPEG of the expected kind");
      break;
    }
  }
  if (!scanned)
    corruptJpeg("no scans");
  return picture();
}

} // namespace

JpegEighth decodeJpegEighth(std::span<const std::byte> file, JpegColour colour, int maxPixelSize) {
  return DcDecoder(file, colour, maxPixelSize, false).run();
}

std::optional<JpegEighth> decodeSequentialEighth(std::span<const std::byte> file, JpegColour colour,
                                                 int maxPixelSize) {
  try {
    return DcDecoder(file, colour, maxPixelSize, true).run();
  } catch (const ImagingError&) {
    return std::nullopt;
  }
}

Bitmap eighthBitmap(const JpegEighth& eighth, const SampleConverter& converter) {
  Bitmap out;
  out.width = eighth.width;
  out.height = eighth.height;
  out.format = SampleFormat::U8;
  out.encoding = Encoding::SRGB;
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  const std::size_t stride =
      static_cast<std::size_t>(eighth.width) * static_cast<std::size_t>(eighth.channels);
  for (int y = 0; y < out.height; ++y)
    converter.convertRow(eighth.samples.data() + stride * static_cast<std::size_t>(y), out.row(y),
                         out.width);
  return out;
}

} // namespace imaging
