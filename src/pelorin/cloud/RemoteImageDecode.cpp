/*
 * Turns downloaded bytes into a premultiplied bitmap on a small thread pool of its own.
 * decodeRemoteImage() moves the bytes and token into a task, and the picture or the error comes
 * back through the future. Codec and memory failures both become RemoteImageError, so callers
 * handle one kind of decoding failure.
 */
#include "pelorin/cloud/RemoteImageDecode.hpp"

#include "imaging/Error.hpp"
#include "pelorin/cloud/RemoteImageError.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/previews/PixelImage.hpp"

#include <QThreadPool>
#include <new>
#include <span>

namespace pelorin {

namespace {

class DecoderPool : public QThreadPool {
public:
  DecoderPool() {
    setMaxThreadCount(2);
    setObjectName(QStringLiteral("remote-image-decoders"));
  }
};

QImage decode(const QByteArray& bytes, int pixels) {
  try {
    // The span only views the bytes, so the array must stay alive until decoding ends.
    const auto data =
        std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QImage image = imageOf(imaging::decodeImageBytes(data, pixels, remotePictureLimits))
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Qt reports a conversion it has no memory for as a null image, not an exception.
    if (image.isNull()) {
      throw RemoteImageError(RemoteImageError::Kind::cannotDecodeContentData);
    }
    return image;
  } catch (const imaging::ImagingError&) {
    throw RemoteImageError(RemoteImageError::Kind::cannotDecodeContentData);
  } catch (const std::bad_alloc&) {
    // Within the caps, but more than this machine can hold now: no picture, like a damaged one.
    throw RemoteImageError(RemoteImageError::Kind::cannotDecodeContentData);
  }
}

} // namespace

QThreadPool& remoteImageDecoders() {
  // Created on the first call and shared by all later ones.
  static DecoderPool pool;
  return pool;
}

QFuture<QImage> decodeRemoteImage(QByteArray bytes, int pixels, ostrel::CancelToken token) {
  // The token is checked once, when a thread picks the task up; a decode that has begun runs to
  // its end.
  return Async::run(remoteImageDecoders(),
                    [bytes = std::move(bytes), pixels, token = std::move(token)] {
                      // Waiting behind other decodes, the load may have been given up.
                      token.check();
                      return decode(bytes, pixels);
                    });
}

} // namespace pelorin
