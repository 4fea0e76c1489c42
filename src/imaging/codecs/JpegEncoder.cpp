#include "imaging/codecs/JpegEncoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/codecs/JpegErrors.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <optional>
#include <tbb/parallel_for.h>

// libjpeg's construction of optimal Huffman tables from symbol counts (ITU T.81 Annex K.2), the
// one its optimize_coding uses. Exported by libjpeg since version 6 but declared only in its
// private headers.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace imaging {
namespace {

// MCUs are 16 × 16 pixels: luma at full size, both chroma channels at half size each way.
constexpr int mcuSide = 16;
// At most this many MCU rows per band: bands of 256 pixel rows, as tall as a render tile.
constexpr int maxBandMcuRows = 16;

// The zig-zag order of the 64 coefficients of a block, as indexes into its natural order.
constexpr std::array<int, DCTSIZE2> zigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

using jpeg::Decompressor;
using jpeg::ErrorManager;

struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Compressor() { jpeg::install(cinfo.err, err); }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// How often each Huffman symbol occurs, per table slot; index 256 is libjpeg's reserved entry.
struct SymbolCounts {
  std::array<std::array<long, 257>, NUM_HUFF_TBLS> dc{};
  std::array<std::array<long, 257>, NUM_HUFF_TBLS> ac{};

  void add(const SymbolCounts& other) {
    for (int t = 0; t < NUM_HUFF_TBLS; ++t)
      for (int s = 0; s < 257; ++s) {
        dc[t][s] += other.dc[t][s];
        ac[t][s] += other.ac[t][s];
      }
  }
};

struct HuffmanTables {
  std::array<std::optional<JHUFF_TBL>, NUM_HUFF_TBLS> dc;
  std::array<std::optional<JHUFF_TBL>, NUM_HUFF_TBLS> ac;
};

// One band of rows: its first coding with the standard tables, the coefficients read back from
// it, the symbols they need, and its final coding.
struct Band {
  int top = 0;
  int bottom = 0;
  std::vector<std::uint8_t> plain;
  Decompressor reader;
  jvirt_barray_ptr* coefficients = nullptr;
  SymbolCounts counts;
  std::vector<std::uint8_t> coded;
};

// The number of bits of a non-negative value (0 for 0): its JPEG magnitude category.
int bitLength(int value) {
  return static_cast<int>(std::bit_width(static_cast<unsigned>(value)));
}

// The symbols of one block in a sequential scan: its DC difference category, then run/size
// pairs of its AC coefficients with ZRL for runs of 16 zeros and EOB after the last non-zero.
void countBlock(const JCOEF* block, int& lastDc, long* dc, long* ac) {
  const int difference = block[0] - lastDc;
  lastDc = block[0];
  ++dc[bitLength(std::abs(difference))];
  int run = 0;
  for (int k = 1; k < DCTSIZE2; ++k) {
    const int value = block[zigzag[static_cast<std::size_t>(k)]];
    if (value == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16)
      ++ac[0xF0];
    ++ac[(run << 4) + bitLength(std::abs(value))];
    run = 0;
  }
  if (run > 0)
    ++ac[0];
}

void setSampling(jpeg_compress_struct& cinfo) {
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
}

// The band compressed with the standard tables (into c.buffer).
bool compressPlain(Compressor& c, const PixelBuffer& pixels, int quality) {
  if (setjmp(c.err.jump))
    return false;
  jpeg_create_compress(&c.cinfo);
  jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
  c.cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
  c.cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
  c.cinfo.input_components = 4;
  c.cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  setSampling(c.cinfo);
  c.cinfo.optimize_coding = FALSE;
  jpeg_start_compress(&c.cinfo, TRUE);
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    JSAMPROW rows[mcuSide];
    const JDIMENSION first = c.cinfo.next_scanline;
    const JDIMENSION count =
        std::min<JDIMENSION>(mcuSide, c.cinfo.image_height - c.cinfo.next_scanline);
    for (JDIMENSION r = 0; r < count; ++r)
      rows[r] = reinterpret_cast<JSAMPROW>(
          const_cast<std::byte*>(pixels.row(static_cast<int>(first + r))));
    jpeg_write_scanlines(&c.cinfo, rows, count);
  }
  jpeg_finish_compress(&c.cinfo);
  return true;
}

bool readCoefficients(Band& band) {
  Decompressor& d = band.reader;
  if (setjmp(d.err.jump))
    return false;
  jpeg_create_decompress(&d.cinfo);
  jpeg_mem_src(&d.cinfo, band.plain.data(), static_cast<unsigned long>(band.plain.size()));
  jpeg_read_header(&d.cinfo, TRUE);
  band.coefficients = jpeg_read_coefficients(&d.cinfo);
  return band.coefficients != nullptr && d.cinfo.num_components == 3;
}

// Counts the symbols of the band's blocks in the order the scan codes them: MCU by MCU, within
// an MCU each component's blocks row by row (the padding blocks at the edges included).
bool countSymbols(Band& band) {
  Decompressor& d = band.reader;
  if (setjmp(d.err.jump))
    return false;
  jpeg_decompress_struct& cinfo = d.cinfo;
  const int mcuWidth = cinfo.max_h_samp_factor * DCTSIZE;
  const int mcuHeight = cinfo.max_v_samp_factor * DCTSIZE;
  const JDIMENSION mcusPerRow = (cinfo.image_width + mcuWidth - 1) / mcuWidth;
  const JDIMENSION mcuRows = (cinfo.image_height + mcuHeight - 1) / mcuHeight;
  std::array<int, 3> lastDc{};
  for (JDIMENSION my = 0; my < mcuRows; ++my) {
    std::array<JBLOCKARRAY, 3> rows{};
    for (int c = 0; c < 3; ++c) {
      const auto v = static_cast<JDIMENSION>(cinfo.comp_info[c].v_samp_factor);
      rows[c] = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 band.coefficients[c], my * v, v, FALSE);
    }
    for (JDIMENSION mx = 0; mx < mcusPerRow; ++mx)
      for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        long* dc = band.counts.dc[static_cast<std::size_t>(component.dc_tbl_no)].data();
        long* ac = band.counts.ac[static_cast<std::size_t>(component.ac_tbl_no)].data();
        const auto h = static_cast<JDIMENSION>(component.h_samp_factor);
        for (int y = 0; y < component.v_samp_factor; ++y)
          for (JDIMENSION x = 0; x < h; ++x)
            countBlock(rows[c][y][mx * h + x], lastDc[c], dc, ac);
      }
  }
  return true;
}

bool buildTables(Compressor& c, SymbolCounts& counts, HuffmanTables& tables) {
  if (setjmp(c.err.jump))
    return false;
  jpeg_create_compress(&c.cinfo);
  auto build = [&](std::array<long, 257>& frequencies, std::optional<JHUFF_TBL>& table) {
    if (std::all_of(frequencies.begin(), frequencies.end(), [](long n) { return n == 0; }))
      return;
    table.emplace();
    jpeg_gen_optimal_table(&c.cinfo, &*table, frequencies.data());
  };
  for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
    build(counts.dc[static_cast<std::size_t>(t)], tables.dc[static_cast<std::size_t>(t)]);
    build(counts.ac[static_cast<std::size_t>(t)], tables.ac[static_cast<std::size_t>(t)]);
  }
  return true;
}

void install(jpeg_compress_struct& cinfo, JHUFF_TBL*& slot, const std::optional<JHUFF_TBL>& table) {
  if (!table)
    return;
  if (slot == nullptr)
    slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&cinfo));
  std::memcpy(slot->bits, table->bits, sizeof slot->bits);
  std::memcpy(slot->huffval, table->huffval, sizeof slot->huffval);
  slot->sent_table = FALSE;
}

// The band's coefficients coded with the whole picture's tables (into c.buffer).
bool recode(Compressor& c, Band& band, const HuffmanTables& tables,
            std::span<const std::uint8_t> icc) {
  if (setjmp(c.err.jump))
    return false;
  jpeg_create_compress(&c.cinfo);
  jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
  jpeg_copy_critical_parameters(&band.reader.cinfo, &c.cinfo);
  c.cinfo.optimize_coding = FALSE;
  for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
    install(c.cinfo, c.cinfo.dc_huff_tbl_ptrs[t], tables.dc[static_cast<std::size_t>(t)]);
    install(c.cinfo, c.cinfo.ac_huff_tbl_ptrs[t], tables.ac[static_cast<std::size_t>(t)]);
  }
  jpeg_write_coefficients(&c.cinfo, band.coefficients);
  if (!icc.empty())
    jpeg_write_icc_profile(&c.cinfo, icc.data(), static_cast<unsigned>(icc.size()));
  jpeg_finish_compress(&c.cinfo);
  return true;
}

// Where the parts of a file libjpeg wrote lie: its frame header (SOF0), its scan header (SOS),
// the entropy-coded data after it, and the end-of-image marker.
struct Layout {
  std::size_t frame = 0;
  std::size_t scan = 0;
  std::size_t data = 0;
  std::size_t end = 0;
};

Layout layoutOf(const std::vector<std::uint8_t>& file) {
  const std::size_t size = file.size();
  if (size < 4 || file[0] != 0xFF || file[1] != 0xD8 || file[size - 2] != 0xFF ||
      file[size - 1] != 0xD9)
    throw ImagingError("cannot encode JPEG");
  Layout layout;
  layout.end = size - 2;
  bool haveFrame = false;
  for (std::size_t at = 2; at + 4 <= layout.end;) {
    if (file[at] != 0xFF)
      break;
    const std::uint8_t marker = file[at + 1];
    const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
    if (marker == 0xC0) {
      layout.frame = at;
      haveFrame = true;
    }
    if (marker == 0xDA) {
      layout.scan = at;
      layout.data = at + 2 + length;
      if (!haveFrame || layout.data > layout.end)
        break;
      return layout;
    }
    at += 2 + length;
  }
  throw ImagingError("cannot encode JPEG");
}

void appendRange(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& from,
                 std::size_t begin, std::size_t end) {
  out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(begin),
             from.begin() + static_cast<std::ptrdiff_t>(end));
}

// Band 0's header with the picture's height, the restart interval when there are several bands,
// then every band's entropy-coded data, restart markers RST0…RST7 in turn between them.
std::vector<std::uint8_t> joined(const std::vector<std::unique_ptr<Band>>& bands, int height,
                                 unsigned restartInterval) {
  std::vector<Layout> layouts;
  std::size_t total = 0;
  for (const auto& band : bands) {
    layouts.push_back(layoutOf(band->coded));
    total += band->coded.size();
  }
  const std::vector<std::uint8_t>& first = bands.front()->coded;
  const Layout& head = layouts.front();
  std::vector<std::uint8_t> out;
  out.reserve(total + 8);
  appendRange(out, first, 0, head.scan);
  out[head.frame + 5] = static_cast<std::uint8_t>(height >> 8);
  out[head.frame + 6] = static_cast<std::uint8_t>(height & 0xFF);
  if (bands.size() > 1) {
    const std::uint8_t interval[] = {0xFF,
                                     0xDD,
                                     0x00,
                                     0x04,
                                     static_cast<std::uint8_t>(restartInterval >> 8),
                                     static_cast<std::uint8_t>(restartInterval & 0xFF)};
    out.insert(out.end(), std::begin(interval), std::end(interval));
  }
  appendRange(out, first, head.scan, head.data);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (i > 0) {
      out.push_back(0xFF);
      out.push_back(static_cast<std::uint8_t>(0xD0 + (i - 1) % 8));
    }
    appendRange(out, bands[i]->coded, layouts[i].data, layouts[i].end);
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

void gather(Band& band, const JpegSettings& settings, const JpegRows& rows) {
  const PixelBuffer pixels = rows(band.top, band.bottom);
  if (pixels.width != settings.width || pixels.height != band.bottom - band.top ||
      pixels.format != PixelFormat::RGBA8 ||
      pixels.data.size() < pixels.rowBytes() * static_cast<std::size_t>(pixels.height))
    throw ImagingError("JPEG band has the wrong size");
  {
    Compressor c;
    if (!compressPlain(c, pixels, settings.quality))
      throw ImagingError("cannot encode JPEG");
    band.plain.assign(c.buffer, c.buffer + c.size);
  }
  if (!readCoefficients(band) || !countSymbols(band))
    throw ImagingError("cannot encode JPEG");
}

void finish(Band& band, const HuffmanTables& tables, std::span<const std::uint8_t> icc) {
  Compressor c;
  if (!recode(c, band, tables, icc))
    throw ImagingError("cannot encode JPEG");
  band.coded.assign(c.buffer, c.buffer + c.size);
  jpeg_destroy_decompress(&band.reader.cinfo); // the coefficients are no longer needed
  band.plain = {};
}

} // namespace

std::vector<std::uint8_t> encodeJpegInBands(const JpegSettings& settings, const JpegRows& rows) {
  if (settings.width < 1 || settings.height < 1 || settings.width > 65535 ||
      settings.height > 65535)
    throw ImagingError("cannot encode JPEG of this size");
  JpegSettings adjusted = settings;
  adjusted.quality = std::clamp(settings.quality, 1, 100);

  const int mcusPerRow = (settings.width + mcuSide - 1) / mcuSide;
  // The restart interval, in MCUs, is a 16-bit field.
  const int bandMcuRows = std::clamp(65535 / mcusPerRow, 1, maxBandMcuRows);
  const int bandRows = bandMcuRows * mcuSide;
  const int count = (settings.height + bandRows - 1) / bandRows;
  std::vector<std::unique_ptr<Band>> bands;
  for (int i = 0; i < count; ++i) {
    auto band = std::make_unique<Band>();
    band->top = i * bandRows;
    band->bottom = std::min(settings.height, band->top + bandRows);
    bands.push_back(std::move(band));
  }

  tbb::parallel_for(0, count,
                    [&](int i) { gather(*bands[static_cast<std::size_t>(i)], adjusted, rows); });
  SymbolCounts counts;
  for (const auto& band : bands)
    counts.add(band->counts);
  HuffmanTables tables;
  {
    Compressor c;
    if (!buildTables(c, counts, tables))
      throw ImagingError("cannot encode JPEG");
  }
  tbb::parallel_for(0, count, [&](int i) {
    finish(*bands[static_cast<std::size_t>(i)], tables,
           i == 0 ? settings.icc : std::span<const std::uint8_t>());
  });
  return joined(bands, settings.height, static_cast<unsigned>(bandMcuRows * mcusPerRow));
}

} // namespace imaging
