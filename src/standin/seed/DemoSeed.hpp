#pragma once

// The demo data a person trying the cloud features signs in to: five users (one of them
// disabled) sharing one password, each with a username, one organization whose members hold
// every role (OWNER, ADMIN, EDITOR, VIEWER) and every status (ACTIVE, PENDING, SUSPENDED), 24
// notifications of the first user, read and unread, the demo pictures on the image hosts, the
// first user's cloud library (seed/DemoLibrary), and two more photographers with a club of their
// own that the first user belongs to (seed/DemoAuthors). A data folder is seeded once; seeding it
// again changes nothing.

#include <string>
#include <vector>

namespace standin {

class Accounts;
class Store;

struct DemoCredentials {
  // The e-mail to sign in with and the shared password.
  std::string email;
  std::string password;
  // Every demo e-mail, the disabled one included, in seeding order.
  std::vector<std::string> emails;
  std::string disabledEmail;
  // False when the stored hash no longer matches `password` (the data folder was seeded with
  // another one).
  bool passwordMatches = true;
};

// Seeds the demo data unless the data folder has it already; returns the demo credentials.
DemoCredentials seedDemo(Store& store, Accounts& accounts, const std::string& password);

} // namespace standin
