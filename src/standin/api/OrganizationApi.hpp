#pragma once

// The organizations of the signed-in user (an active membership makes a member):
// GET /api/organizations → {organizations: [{id, name, role, description?}]} by name;
// GET /api/organizations/{id}/members → {members: [{id, role, status, user: {name?, email}}]}
// in the order they joined. An organization the user is not an active member of answers 404,
// exactly like one that does not exist.

#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addOrganizationRoutes(Router& router, Store& store);

} // namespace standin
