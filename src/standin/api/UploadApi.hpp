#pragma once

// The upload endpoints (service host, token, JSON; every error {"error": Chinese text}):
//
// POST /api/upload/init {fileName (1 to 255 characters ending ".jpg"), fileSize (1 to
//   104,857,600), mimeType "image/jpeg", clientUploadId (UUID), uploadSessionId?}
//   → {success, upload {objectKey, uploadUrl, fallbackUploadUrl?}, photo {photoId},
//   session {id}, resumeToken}. The key is "private/uploads/users/<user>/photos/<photo>/
//   original.jpg"; the resume token 32 random bytes as unpadded base64url, valid 24 hours.
//   Without a session a new one begins; another user's or an unknown one is 400. A new attempt
//   beyond a non-zero storage limit is 413. A repeat for the same client upload id answers the
//   same photo, key and session with a fresh token and address; with another size or name, or
//   once confirmed, 409.
// POST /api/upload/renew {resumeToken, clientUploadId} → the same ticket with a fresh address.
//   An unknown, expired or another user's token, or another attempt's id: 400; an attempt whose
//   bytes arrived or that is confirmed: 409.
// POST /api/upload/complete {photoId, objectKey, uploadSessionId, clientUploadId, fileName,
//   mimeType} → {success, photoId, data {originalUrl}}. No such attempt: 404; bytes not yet
//   there: 404; fields that do not match the attempt: 400. The first confirmation makes the
//   private photo and its READY upload revision over the uploaded object and counts its bytes
//   as used; a repeat answers the same.
// GET /api/quota/usage → {usage {storageUsed}}; GET /api/quota/limits → {limits {storage}}.

#include "standin/api/StorageHost.hpp"
#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

#include <optional>
#include <string>

namespace standin {

// Where the addresses of tickets lie.
struct UploadAddresses {
  std::string host;
  // The host of a second address, when tickets carry one.
  std::optional<std::string> fallbackHost;
};

void addUploadRoutes(Router& router, Store& store, const StorageHost& storage,
                     UploadAddresses addresses);

} // namespace standin
