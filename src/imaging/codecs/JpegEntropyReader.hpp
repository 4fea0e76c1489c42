#pragma once

// The bit reader and Huffman tables of the 1/8-scale JPEG decoders (a progressive file's DC scans,
// a sequential file's single scan). Entropy-coded data
// is read as libjpeg reads it: stuffed 0xFF 0x00 pairs are data, any other marker ends the data
// (the missing bits read as zeros and the reader says its data ran short), and at a restart the
// partial byte is dropped and the expected RSTn marker resynchronised with libjpeg's rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace imaging::jpeg {

// Throws the JPEG decoder's error for damaged data.
[[noreturn]] void corruptJpeg(const std::string& what);

// A Huffman table of a DHT segment, with its canonical codes derived as libjpeg derives them.
class HuffmanTable {
public:
  // Reads one table from `segment` (16 counts, then the symbols) at `at`, advancing it. Throws for
  // a table that is cut short or whose codes overflow their lengths.
  void read(std::span<const std::uint8_t> segment, std::size_t& at);

  bool defined() const { return defined_; }
  // Whether every symbol is a valid DC magnitude category (0…15).
  bool fitsDc() const;

private:
  friend class EntropyReader;
  friend class AcTable;

  bool defined_ = false;
  int symbolCount_ = 0;
  std::array<std::uint8_t, 256> symbols_{};
  std::array<std::int32_t, 17> maxCode_{};      // the largest code of each length, -1 for none
  std::array<std::int32_t, 17> symbolOffset_{}; // code + offset = index of its symbol
  std::array<std::uint16_t, 256> fast_{};       // by the next 8 bits: length << 8 | symbol, or 0
};

// An AC table read eleven bits ahead: every code that fits, with its run and the number of its
// value's bits, and, where those bits fit too, the value itself, so that most coefficients of a
// photograph cost one look-up. Longer codes go through the table's own decoding.
class AcTable {
public:
  explicit AcTable(const HuffmanTable& table);

private:
  friend class EntropyReader;
  static constexpr int lookahead = 11;
  // Per entry (0 for a code longer than the look-ahead): the bits of code and value together,
  // the bits taken with the look-up (the code's, with the value's where they fit), the step to
  // the next coefficient (the run of zeros and one, or past the block's end for its end), and
  // the value when the bits taken include it.
  static constexpr std::uint32_t bitsMask = 31;
  static constexpr int takenShift = 5;
  static constexpr int stepShift = 10;
  static constexpr std::uint32_t stepMask = 255;
  static constexpr int endStep = 128;
  static constexpr int valueShift = 18;
  // The entry of a symbol (run and size) whose code has `length` bits, with its value's bits
  // taken too when `value` is given.
  static std::uint32_t entry(int symbol, int length, std::optional<int> value);

  const HuffmanTable* table_;
  std::array<std::uint32_t, 1 << lookahead> entries_{};
  // For blocks only passed over, the codes of several coefficients read at once: per look-ahead,
  // the bits of the whole symbols (code and value) it begins with, up to and with the first end
  // of block (0 when the first does not fit); how far they reach (their steps, one more with an
  // end of block: the next coefficient they must leave inside the block); and how far they
  // advance (past the block's end with an end of block).
  static constexpr int reachShift = 5;
  static constexpr std::uint32_t reachMask = 255;
  static constexpr int advanceShift = 13;
  std::array<std::uint32_t, 1 << lookahead> groups_{};
};

class EntropyReader {
public:
  // Reads the entropy-coded data of `file` that starts at `position`. A strict reader throws for
  // a code its table does not have, where libjpeg goes on (by rules of its own).
  EntropyReader(std::span<const std::uint8_t> file, std::size_t position, bool strict = false)
      : file_(file), position_(position), strict_(strict) {}

  // Where the marker parser goes on: at the 0xFF of the marker that ended the data, or after the
  // last byte read.
  std::size_t position() const { return position_; }

  // Whether the data ran out before this point of the scan; libjpeg then leaves the rest of the
  // scan (until a restart) undecoded.
  bool exhausted() const { return exhausted_; }

  // The next `n` (0…16) bits.
  int bits(int n);
  // The next Huffman symbol (0 for a code the table does not have, as libjpeg does, unless the
  // reader is strict).
  int decode(const HuffmanTable& table);
  // The AC coefficients of one block of a sequential scan, read as libjpeg reads them. Into
  // `zigzag` (indices 1…63, left as they are where the block has zeros) when it is given, else
  // only passed over. Throws for a run past the block's end, which libjpeg would not refuse: the
  // caller then leaves the file to libjpeg.
  void readAc(const AcTable& table, std::int16_t* zigzag);
  // Drops the partial byte and reads the restart marker `expected` (0…7).
  void restart(int expected);

private:
  void fill();
  void ensure(int n);
  void consume(int n);
  // Moves to the next marker's 0xFF, skipping data bytes and stuffed pairs.
  void seekMarker();

  std::span<const std::uint8_t> file_;
  std::size_t position_;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
  int padding_ = 0; // zero bits below the data's own, added after the data ended
  bool atMarker_ = false;
  bool exhausted_ = false;
  bool strict_ = false;
};

// The position of the next marker's 0xFF at or after `position` that is not a restart marker:
// where an AC scan that is not decoded ends. Throws when the file ends first.
std::size_t skipEntropyData(std::span<const std::uint8_t> file, std::size_t position);

// The position of the next marker's 0xFF at or after `position`, skipping anything else (as
// libjpeg skips stray bytes between segments). Throws when the file ends first.
std::size_t nextMarker(std::span<const std::uint8_t> file, std::size_t position);

} // namespace imaging::jpeg
