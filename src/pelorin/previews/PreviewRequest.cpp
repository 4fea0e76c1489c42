/*
 * Compares preview requests in two steps, source first and then what is rendered from it, and
 * builds the failure that carries a request back.
 */
#include "pelorin/previews/PreviewRequest.hpp"

namespace pelorin {

bool PreviewRequest::matchesSource(const PreviewRequest& other) const {
  return photo.id == other.photo.id && photo.path == other.photo.path &&
         photo.stamp == other.photo.stamp;
}

bool PreviewRequest::operator==(const PreviewRequest& other) const {
  return matchesSource(other) && original == other.original && retry == other.retry &&
         limit == other.limit && photo.recipe == other.photo.recipe;
}

// utf8_ is built from the message_ member because the parameter has been moved from, which relies
// on message_ being declared first.
PreviewFailure::PreviewFailure(PreviewRequest request, QString message, bool offline)
    : request_(std::move(request)), message_(std::move(message)), offline_(offline),
      utf8_(message_.toStdString()) {}

} // namespace pelorin
