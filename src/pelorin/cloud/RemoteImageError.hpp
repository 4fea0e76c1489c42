#pragma once

// Why a remote picture (a cloud photo's bitmap) could not be had. The image views never show it:
// a failed picture is a failure state (a retry button, a symbol), whatever the cause. Beside it
// pass, unchanged, the transport's failures (TransportFailure: timed out, cut off) and the
// service client's errors (AccountError) of pictures read through the client.

#include <exception>

namespace pelorin {

class RemoteImageError : public std::exception {
public:
  enum class Kind {
    // The bytes are no picture decoded from downloads (only JPEG, PNG and HEIF are), a damaged
    // one, or one whose header claims more than a downloaded picture may be.
    cannotDecodeContentData,
    // The answer is not the picture: any status but 200, a redirect included (never followed).
    badServerResponse,
  };

  explicit RemoteImageError(Kind kind) : kind(kind) {}
  const char* what() const noexcept override {
    return kind == Kind::cannotDecodeContentData ? "无法解码照片" : "服务器的响应无效";
  }

  Kind kind;
};

} // namespace pelorin
