#pragma once

// The signed-in user's notifications, newest first:
// GET /api/notifications?page&limit (pages count from 1, at most 50 a page, 20 when not given)
//   → {notifications: [{id, title, createdAt, body?, readAt?}], hasMore};
// GET /api/notifications/count → {unreadCount};
// PATCH /api/notifications/{id}/read {} → {success} (404 for an id the user does not own);
// POST /api/notifications/mark-all-read {} → {success}.
// Marking keeps the first time a notification was read.

#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addNotificationRoutes(Router& router, Store& store);

} // namespace standin
