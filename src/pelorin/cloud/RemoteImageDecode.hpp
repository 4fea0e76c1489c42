#pragma once

// The decoding step of a remote picture: the downloaded bytes become a bitmap ready to draw
// (QImage::Format_ARGB32_Premultiplied, the format painting uses, so drawing never converts),
// its long side at most `pixels`, never enlarged, upright, made from the picture itself and
// never from a thumbnail the file carries.
//
// Decodes run on a pool of two threads of their own, never on the GUI thread: a page starts
// dozens of loads at once, and two decoders keep up with the downloads while leaving the other
// cores to rendering and the thumbnails of the library.
//
// Only JPEG, PNG and HEIF are decoded from downloads (imaging::decodeImageBytes), and a header
// that claims more than remotePictureLimits is refused before anything is allocated for it: the
// bytes come from a server, and a few hundred of them can claim gigabytes.

#include "imaging/codecs/ImageDecoder.hpp"
#include "ostrel/base/Error.hpp"

#include <QByteArray>
#include <QFuture>
#include <QImage>

class QThreadPool;

namespace pelorin {

// 100 megapixels, and no side above 30,000 pixels: beyond any photo the service keeps.
inline constexpr imaging::PictureLimits remotePictureLimits{100'000'000, 30'000};

// Starts decoding `bytes` at `pixels` (> 0) on the decoders' pool. The future gives the picture,
// or fails with RemoteImageError (cannotDecodeContentData) when the bytes are no picture decoded
// from downloads, are damaged, or claim more than remotePictureLimits; with ostrel::Cancelled
// when `token` was cancelled before the decode began.
QFuture<QImage> decodeRemoteImage(QByteArray bytes, int pixels, ostrel::CancelToken token);

// The decoders' pool (two threads).
QThreadPool& remoteImageDecoders();

} // namespace pelorin
