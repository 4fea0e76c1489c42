#pragma once

// The automatic reviews of a photo (a token needed):
//
//  - GET /api/photos/{id}/ai-review → {id, aiReviews: [{id, photoId, createdAt, assistant {name,
//    templateConfig?}, rating?, title?, description?, commentary?, technicalAdvice?,
//    fullResponse?, appliedFields?}]}, for a photo the user manages (auth/CloudAccess: 403 when
//    they only see it, 404 when they do not). templateConfig and fullResponse are JSON texts.
//
// A photo's reviews are made on their first read and stored (store/Reviews): two assistants
// judge the current revision's picture by its brightness, contrast and saturation, the same
// picture always the same way. One scores out of 10 without a template and writes a commentary
// that is exactly the summary of its composition, colour and lighting notes; the other's
// template scores out of 5 and adds a "mood" section (氛围).

#include "standin/http/Router.hpp"
#include "standin/store/Reviews.hpp"
#include "standin/store/Store.hpp"

namespace standin {

struct Tone;

// The reviews made for a picture of `tone` and the given shape, dated `now`.
ReviewSet makeReviews(std::string_view photoId, const std::optional<std::string>& title,
                      const Tone& tone, int width, int height, Millis now);

void addReviewRoutes(Router& router, Store& store);

} // namespace standin
