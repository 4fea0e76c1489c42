#pragma once

// The image hosts: GET /<key> answers the public picture stored under that key, as stored or,
// with "?w=<pixels>", reduced to about that long edge. The variants of a published revision
// ("revisions/<revision>/list.jpg", …) are made on their first request. Nothing else is served
// there.

#include "standin/http/Message.hpp"
#include "standin/store/Store.hpp"

namespace standin {

Reply serveImage(Store& store, const Request& request);

} // namespace standin
