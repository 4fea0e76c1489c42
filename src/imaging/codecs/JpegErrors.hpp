#pragma once

// libjpeg error handling shared by the JPEG decoder and encoder. libjpeg's default handler calls
// exit(); ours records the message and jumps back to the call that set `jump`, which then throws.
// The jump lands in the function that owns the codec object, before any C++ object with a
// destructor is created, so the objects below are destroyed on every path.

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace imaging::jpeg {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

inline void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are tolerated (real cameras write slightly odd files), except a premature end of data:
// libjpeg would fill the rest with grey and report success.
inline void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    onError(cinfo);
  }
}

inline void onOutputMessage(j_common_ptr) {}

// Points `cinfo` at `err` with the handlers above.
inline void install(jpeg_error_mgr*& target, ErrorManager& err) {
  target = jpeg_std_error(&err.base);
  err.base.error_exit = onError;
  err.base.emit_message = onMessage;
  err.base.output_message = onOutputMessage;
}

// Owns a decompressor; destroyed on every path, including after a jump.
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  Decompressor() { install(cinfo.err, err); }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

} // namespace imaging::jpeg
