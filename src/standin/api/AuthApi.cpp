/*
 * Answers login and "who am I" requests by translating between JSON and Accounts. Login reads the
 * body, asks Accounts for a session and writes either the token and user or a status that fits the
 * failure. The second route receives a user the router has already authenticated, and both write
 * that user through writeUser.
 */
#include "standin/api/AuthApi.hpp"

namespace standin {

namespace {

Reply loginFailure(const LoginResult& result) {
  switch (result.failure) {
  case LoginFailure::MalformedEmail:
    return Reply::error(400, "邮箱格式不正确");
  case LoginFailure::WrongCredentials:
    return Reply::error(401, "邮箱或密码错误");
  case LoginFailure::Disabled:
    return Reply::error(403, "账号已停用");
  case LoginFailure::Throttled: {
    Reply reply = Reply::error(429, "请求过于频繁，请稍后重试");
    // Rounds up to whole seconds so that a client does not retry too early: 1500 ms gives 2499 /
    // 1000 = 2. A wait of 0 is raised to 1 in the header.
    const Millis seconds = (result.retryAfter + 999) / 1000;
    reply.headers.push_back({"Retry-After", std::to_string(std::max<Millis>(seconds, 1))});
    return reply;
  }
  }
  // Reached only when the failure matches none of the cases above.
  return Reply::error(500, "服务内部错误");
}

Reply login(const Request& request, Accounts& accounts) {
  const auto body = parseJsonObject(request.body);
  // A body that is not a JSON object leaves both values empty, so it gets the e-mail error, which
  // is checked first.
  const auto email = body ? stringMember(*body, "email") : std::nullopt;
  const auto password = body ? stringMember(*body, "password") : std::nullopt;
  if (!email) {
    return Reply::error(400, "邮箱格式不正确");
  }
  if (!password) {
    return Reply::error(400, "请输入密码");
  }
  const auto result = accounts.login(*email, *password, request.clientAddress);
  if (!result.session) {
    return loginFailure(result);
  }
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "token");
                       writeString(writer, result.session->token);
                       writeKey(writer, "user");
                       writeUser(writer, result.session->user);
                       writer.EndObject();
                     }));
}

Reply me(const User& user) {
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       writeKey(writer, "user");
                       writeUser(writer, user);
                       writer.EndObject();
                     }));
}

} // namespace

void writeUser(JsonWriter& writer, const User& user) {
  writer.StartObject();
  writeKey(writer, "id");
  writeString(writer, user.id);
  writeKey(writer, "email");
  writeString(writer, user.email);
  if (user.name) {
    writeKey(writer, "name");
    writeString(writer, *user.name);
  }
  writer.EndObject();
}

// The login handler keeps a reference, so `accounts` must outlive the router's use of it.
void addAuthRoutes(Router& router, Accounts& accounts) {
  router.add("POST", "/api/auth/login",
             [&accounts](const Request& request) { return login(request, accounts); });
  router.addAuthenticated("GET", "/api/auth/me",
                          [](const Request&, const User& user) { return me(user); });
}

} // namespace standin
