#pragma once

// The vocabulary of the develop previews, shared by the preview worker, the live adjustment
// preview, the develop screen and the crop editor.
//
//   PreviewRequest  what to render: a photo with the recipe to render in its `recipe`, a pixel
//                   limit (absent: full size), a retry counter and the original flag. A request
//                   for the unedited original carries `Recipe()` as its photo's recipe, so the
//                   memory keeps the original and the edited rendering of a photo apart.
//   Preview         a rendered request: the image, the decoded input's size, the histogram and
//                   the capture line.
//   PreviewFailure  why a request could not be rendered: the error's own text, shown unchanged,
//                   and whether the original was missing or changed at the time.

#include "ostrel/model/Models.hpp"
#include "pelorin/previews/Histogram.hpp"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace pelorin {

struct PreviewRequest {
  ostrel::Photo photo;      // with the recipe to render
  std::optional<int> limit; // the long side in pixels; absent: full size
  int retry = 0;            // raised by the caller to ask again; never part of a cache key
  bool original = false;    // the unedited original (the photo then carries Recipe())
  // Without a limit: the caller takes the full-size pixels region by region (a zoomed view),
  // so the render makes only a stand-in of them (see PreviewWorker). Never part of a comparison.
  bool byRegion = false;

  // Whether both requests read the same original: same photo id, same path and the same stamp
  // (both absent, or both present and equal). Recipe, limit, retry and original are not compared.
  bool matchesSource(const PreviewRequest& other) const;

  // The same source, original flag, retry, limit and recipe. Other fields of the photo (rating,
  // flag, labels, keywords, capture data) do not count, so catalog edits that leave the recipe
  // alone do not make a new request.
  bool operator==(const PreviewRequest& other) const;
};

struct Preview {
  PreviewRequest request;
  QImage image;     // 8-bit sRGB
  QSizeF inputSize; // the decoded input before quarter turns and crop
  Histogram histogram;
  QString captureInfo; // the capture line ("CR3    35 mm    ƒ/2.8    1/250 s    ISO 400")
  // For a request without limit: the full rendering's size in pixels. Its pixels are rendered
  // region by region as they come into view (PreviewWorker::renderRegion); `image` is a reduced
  // rendering of the whole picture that stands in for them until they arrive.
  std::optional<QSize> fullSize;
};

class PreviewFailure : public std::exception {
public:
  PreviewFailure(PreviewRequest request, QString message, bool offline);

  const PreviewRequest& request() const { return request_; }
  // The error's own text, shown unchanged ("原片离线或无法读取", "请重新关联原片", …).
  const QString& message() const { return message_; }
  // The original was missing or changed when the failure was made.
  bool offline() const { return offline_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

private:
  PreviewRequest request_;
  QString message_;
  bool offline_ = false;
  std::string utf8_;
};

} // namespace pelorin
