#pragma once

// Creating a memory on the service: a personal memory that starts with photos of the user's
// private cloud library or empty, or an organization's memory, always empty. Always private.
//
// What is checked before anything is sent (OstrelError, no request): someone signed in and a
// title that is not blank once trimmed ("请填写回忆标题"); with photo ids, no organization, at
// most 1,000 ids, none twice and each passing the identifier rule ("请重新选择个人照片"). The
// body is {"title" trimmed, "visibility": "PRIVATE", "allowEmpty": no ids, "photoIds" and
// "coverPhotoId" (the first) only with ids, "organizationId" only for an organization}, POSTed
// to "/api/memories". The reply counts only while the user who sent it is still signed in
// (otherwise ostrel::Cancelled); its card comes from TimelineAPI::createdCard, and must be
// private and in the organization asked for (or none), else "请刷新时间线核对回忆".
//
// GUI thread; `account` must outlive the call.

#include "ostrel/base/Error.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/TimelineRecord.hpp"

#include <QCoroTask>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class Account;

namespace NewMemory {

// Photos a new memory may start with, at most.
inline constexpr std::size_t maxPhotos = 1000;

QCoro::Task<FeedCard> create(Account& account, QString title,
                             std::optional<TimelineOrganization> organization,
                             std::vector<std::string> photoIDs, ostrel::CancelToken token = {});

} // namespace NewMemory

} // namespace pelorin
