#pragma once

// The bit reader and Huffman tables of the DC-only progressive JPEG decoder. Entropy-coded data
// is read as libjpeg reads it: stuffed 0xFF 0x00 pairs are data, any other marker ends the data
// (the missing bits read as zeros and the reader says its data ran short), and at a restart the
// partial byte is dropped and the expected RSTn marker resynchronised with libjpeg's rule.

#include <array>
#include <cstddef>
#include <cstdint>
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

  bool defined_ = false;
  int symbolCount_ = 0;
  std::array<std::uint8_t, 256> symbols_{};
  std::array<std::int32_t, 17> maxCode_{};      // the largest code of each length, -1 for none
  std::array<std::int32_t, 17> symbolOffset_{}; // code + offset = index of its symbol
  std::array<std::uint16_t, 256> fast_{};       // by the next 8 bits: length << 8 | symbol, or 0
};

class EntropyReader {
public:
  // Reads the entropy-coded data of `file` that starts at `position`.
  EntropyReader(std::span<const std::uint8_t> file, std::size_t position)
      : file_(file), position_(position) {}

  // Where the marker parser goes on: at the 0xFF of the marker that ended the data, or after the
  // last byte read.
  std::size_t position() const { return position_; }

  // Whether the data ran out before this point of the scan; libjpeg then leaves the rest of the
  // scan (until a restart) undecoded.
  bool exhausted() const { return exhausted_; }

  // The next `n` (0…16) bits.
  int bits(int n);
  // The next Huffman symbol (0 for a code the table does not have, as libjpeg does).
  int decode(const HuffmanTable& table);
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
};

// The position of the next marker's 0xFF at or after `position` that is not a restart marker:
// where an AC scan that is not decoded ends. Throws when the file ends first.
std::size_t skipEntropyData(std::span<const std::uint8_t> file, std::size_t position);

// The position of the next marker's 0xFF at or after `position`, skipping anything else (as
// libjpeg skips stray bytes between segments). Throws when the file ends first.
std::size_t nextMarker(std::span<const std::uint8_t> file, std::size_t position);

} // namespace imaging::jpeg
