#pragma once

// A public square of any size, for the feed grid's tests, benchmarks and screenshots: `count`
// published photos, newest first, and for every tenth of them a PUBLIC memory of 1 to 200
// photos made at the same moment, whose cover is that published photo (its other photos stay
// private). The photos run through the shapes 1:3 to 4:1 (WallSeed), one
// in ten of the cards has no size on record (the client then assumes 1.42), and three in ten are
// by a user with a name (a byline); the others are by a user without one, with no place or date,
// so they carry no byline at all. Photos of one shape share one small picture on the image hosts.

#include <cstddef>
#include <string>

namespace standin {

class Store;

// The kind of square card `index` is.
struct SquareCardPlan {
  bool memory = false;
  // Photos of a memory.
  int photos = 1;
  bool named = false;
  bool sized = true;
  // Index into WallSeed's `shapes`.
  std::size_t shape = 0;
};
SquareCardPlan squareCardPlan(int index);

// Seeds the cards in one write transaction; `namedUser` owns the cards with a byline,
// `anonymousUser` (a user without a name) the others.
void seedSquare(Store& store, const std::string& namedUser, const std::string& anonymousUser,
                int count);

} // namespace standin
