/*
 * Checks SHA-256 digests against known hex texts, hashing a message whole through the static call
 * and in chunks through update and finish.
 */
#include "ostrel/base/Sha256.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

std::span<const std::byte> bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  // FIPS 180-2's examples.
  EXPECT_EQ(ostrel::Sha256::of(bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ostrel::Sha256::of(bytes("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  ostrel::Sha256 pieces;
  // The message has 56 bytes, so this makes eight full pieces; its padding and length no longer
  // fit the same 64-byte block and need a second.
  for (std::size_t at = 0; at < message.size(); at += 7) {
    pieces.update(bytes(std::string_view(message).substr(at, 7)));
  }
  EXPECT_EQ(pieces.finish(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

} // namespace
