#pragma once

// One paged listing of the photo cloud.

namespace pelorin {

struct Feed {
  // Which listing: the public square in recent or in random order, the signed-in user's
  // memories, or the user's cloud photos. The window opens the square page in `recent` and the
  // cloud photos page in `photos`.
  enum class Mode { recent, random, cloud, photos };
};

} // namespace pelorin
