// The service client's rules over real TLS against the stand-in, its journal the judge: the
// headers of each path family, queries sent unchanged, bodiless calls as GETs, writes with their
// method and a compact JSON object, refused paths and signed-out calls sending nothing, answers
// after a sign-out dropped, a 401 expiring the session except on image paths, and the message of
// every status.
#include "pelorin/account/AccountError.hpp"
#include "support/AccountHarness.hpp"

#include <cmath>
#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>

namespace {

using accounttest::outcomeOf;
using pelorin::JsonBody;
using pelorin::ServiceCall;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A request the stand-in holds until the test lets it go; the test hears of its arrival on the
// GUI thread.
class Hold {
public:
  std::function<void()> onArrival;

  // Runs on a stand-in thread.
  void arrive() {
    accounttest::onGuiThread([this] { onArrival(); });
    std::unique_lock lock(mutex_);
    released_.wait_for(lock, 10s, [this] { return open_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

class AccountRequestTest : public accounttest::AccountServiceTest {
protected:
  void prepareService(support::StandinHarness& harness) override {
    auto& api = harness->api();
    const auto image = [](const standin::Request&, const standin::User&) {
      return standin::Reply::bytes(200, "image/jpeg", "JPEG");
    };
    api.addAuthenticated("GET", "/api/files/{id}", image);
    api.addAuthenticated("GET", "/api/photo-revisions/{id}/file", image);
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
      api.addAuthenticated(method, "/api/test/echo",
                           [](const standin::Request& request, const standin::User&) {
                             return standin::Reply::json(200, request.body);
                           });
    }
    api.addAuthenticated("GET", "/api/test/held",
                         [this](const standin::Request&, const standin::User&) {
                           hold_.arrive();
                           return standin::Reply::json(200, R"({"held":true})");
                         });
  }

  void TearDown() override {
    hold_.release();
    AccountServiceTest::TearDown();
  }

  std::string get(const QString& path, bool authenticated = true) {
    ServiceCall call(path);
    call.authenticated = authenticated;
    return outcomeOf(account().request(std::move(call)));
  }

  Hold hold_;
};

std::string headerOf(const standin::JournalEntry& entry, std::string_view name) {
  return std::string(entry.header(name).value_or("(none)"));
}

TEST_F(AccountRequestTest, HeadersFollowThePathFamilyAndQueriesGoOutUnchanged) {
  signedIn();
  // Reserved characters and their escapes go out exactly as written. (Escapes of unreserved
  // characters, such as "%7E", would go out as the characters themselves, which RFC 3986
  // defines as the same address.)
  EXPECT_THAT(get("/api/auth/me?b=%2F&a=1+2&c=%26%3D%25%20&d=..%2F&e=a/b"),
              ::testing::StartsWith("body: {\"user\":"));
  EXPECT_EQ(get("/api/files/f1?variant=detail"), "body: JPEG");
  EXPECT_EQ(get("/api/photo-revisions/r1/file"), "body: JPEG");
  EXPECT_EQ(get("/api/auth/me", false), "401 请先登录");

  const auto entries = journal();
  ASSERT_EQ(entries.size(), 4u);
  const std::string bearer = "bearer of user " + anna_.id;
  EXPECT_EQ(entries[0].target, "/api/auth/me?b=%2F&a=1+2&c=%26%3D%25%20&d=..%2F&e=a/b");
  EXPECT_EQ(entries[1].target, "/api/files/f1?variant=detail");
  for (const auto& entry : entries) {
    const bool image = entry.target.starts_with("/api/files/") ||
                       entry.target.starts_with("/api/photo-revisions/");
    SCOPED_TRACE(entry.target);
    EXPECT_EQ(entry.method, "GET");
    EXPECT_EQ(entry.host, "api.pelorin.test");
    EXPECT_EQ(headerOf(entry, "Accept"), image ? "image/*" : "application/json");
    EXPECT_EQ(headerOf(entry, "Sec-Fetch-Mode"), image ? "same-origin" : "(none)");
    EXPECT_EQ(headerOf(entry, "Content-Type"), "(none)");
    EXPECT_EQ(headerOf(entry, "Cookie"), "(none)");
    EXPECT_EQ(headerOf(entry, "Authorization"), &entry == &entries[3] ? "(none)" : bearer);
  }
}

TEST_F(AccountRequestTest, OnlyACallWithABodyAppliesItsMethod) {
  signedIn();
  ServiceCall bodiless(QStringLiteral("/api/auth/me"));
  bodiless.method = "DELETE";
  EXPECT_THAT(outcomeOf(account().request(std::move(bodiless))),
              ::testing::StartsWith("body: {\"user\":"));

  const JsonBody::Object body{
      {"title", "冬日"}, {"rating", 4},      {"ratio", 1.5},
      {"public", false}, {"cover", nullptr}, {"tags", JsonBody::Array{"a", 2, JsonBody::Object{}}}};
  const std::string json =
      R"({"title":"冬日","rating":4,"ratio":1.5,"public":false,"cover":null,"tags":["a",2,{}]})";
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
    EXPECT_EQ(outcomeOf(account().write("/api/test/echo", method, body)), "body: " + json);
  }
  EXPECT_EQ(outcomeOf(account().write("/api/test/echo", "POST", {})), "body: {}");

  const auto entries = journal();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].method, "GET");
  EXPECT_EQ(headerOf(entries[0], "Content-Type"), "(none)");
  std::vector<std::string> methods;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    methods.push_back(entries[i].method);
    EXPECT_EQ(headerOf(entries[i], "Content-Type"), "application/json");
    EXPECT_EQ(headerOf(entries[i], "Accept"), "application/json");
    EXPECT_EQ(entries[i].body, i < 5 ? json : "{}");
  }
  EXPECT_THAT(methods, ElementsAre("POST", "PUT", "PATCH", "DELETE", "POST"));
}

TEST_F(AccountRequestTest, AWriteWithAnUnknownMethodOrAnInvalidBodySendsNothing) {
  signedIn();
  const std::string invalid = "请求参数无效";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* method;
    JsonBody::Object body;
  } cases[] = {
      {"GET", {}},
      {"post", {}},
      {"Patch", {}},
      {"HEAD", {}},
      {"", {}},
      {"POST", {{"ratio", nan}}},
      {"PUT", {{"nested", JsonBody::Array{JsonBody::Object{{"deep", -infinity}}}}}},
      {"PATCH", {{"title", std::string("\xC3\x28")}}},
      {"POST", {{std::string("\xFF"), 1}}},
      {"POST", {{"twice", 1}, {"twice", 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcomeOf(account().write("/api/test/echo", c.method, c.body)), invalid) << c.method;
  }
  EXPECT_TRUE(journal().empty());
}

TEST_F(AccountRequestTest, RefusedPathsAndSignedOutCallsSendNothing) {
  const std::string refused = "无效的接口地址";
  for (const char* path : {"api/auth/me", "", "/api", "/apix/auth/me", "/API/auth/me", "/api/../x",
                           "/api/a/../../x", "/api/./auth/me", "/api/auth/me/.", "/api/%2e%2e/x",
                           "/api/%2E%2e/auth/me", "/api/%2e/me", "/api/a/..?q=1", "/api/auth me"}) {
    EXPECT_EQ(get(path), refused) << path;
    EXPECT_EQ(get(path, false), refused) << path;
  }
  // A path the client accepts but no one is signed in.
  EXPECT_EQ(get("/api/auth/me"), "请先登录");
  EXPECT_TRUE(journal().empty());

  // A token cancelled before the call: nothing is sent either.
  signedIn();
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(outcomeOf(account().request(
                ServiceCall("/api/auth/me", ostrel::CancelToken(stop.get_token())))),
            "(cancelled)");
  EXPECT_TRUE(journal().empty());
}

TEST_F(AccountRequestTest, AnAnswerArrivingAfterASignOutIsDropped) {
  signedIn();
  // The call waits in the stand-in while the user signs out; the answer, a 200, comes after.
  hold_.onArrival = [this] {
    QCoro::Task<> signOut = account().clearSession(false);
    EXPECT_EQ(account().revision(), 1);
    hold_.release();
    fixtures::await(std::move(signOut));
  };
  EXPECT_EQ(get("/api/test/held"), "(cancelled)");
  EXPECT_FALSE(account().credentials());
  EXPECT_FALSE(account().errorMessage());
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_EQ(journal()[0].status, 200);

  // During a sign-out an authenticated call ends at once; an unauthenticated one goes out. (A
  // new run: after a sign-out, nothing is restored for the rest of the run.)
  account_.reset();
  signedIn();
  fixtures::Gate gate;
  store_->gate = &gate;
  QCoro::Task<> signOut = account().clearSession(false);
  EXPECT_TRUE(account().signingOut());
  EXPECT_EQ(get("/api/auth/me"), "(cancelled)");
  EXPECT_EQ(get("/api/auth/me", false), "401 请先登录");
  gate.open();
  fixtures::await(std::move(signOut));
  EXPECT_EQ(journal().size(), 2u);
}

TEST_F(AccountRequestTest, A401ExpiresTheSessionExceptOnAnImagePath) {
  // A token the stand-in does not know: every authenticated call gets a genuine 401.
  signedIn("unknown-token");
  EXPECT_EQ(get("/api/files/f1"), "无法读取照片");
  EXPECT_EQ(get("/api/photo-revisions/r1/file"), "无法读取照片");
  EXPECT_TRUE(account().credentials());
  EXPECT_EQ(account().revision(), 0);
  EXPECT_TRUE(store_->writes.empty());

  int revisionSignals = 0;
  QObject::connect(&account(), &pelorin::Account::revisionChanged, [&] { ++revisionSignals; });
  EXPECT_EQ(get("/api/auth/me"), "登录已过期，请重新登录");
  EXPECT_FALSE(account().credentials());
  EXPECT_EQ(account().revision(), 1);
  EXPECT_EQ(account().errorMessage(), QStringLiteral("登录已过期，请重新登录"));
  EXPECT_FALSE(account().busy());
  EXPECT_THAT(store_->writes, ElementsAre(std::nullopt));
  EXPECT_FALSE(store_->stored);
  QCoreApplication::processEvents();
  EXPECT_EQ(revisionSignals, 1);
  EXPECT_EQ(journal().size(), 3u);
}

TEST_F(AccountRequestTest, EveryStatusBecomesItsMessage) {
  signedIn();
  // 120 user-perceived characters, one of them an emoji with a skin tone (two code points).
  std::string text120;
  for (int i = 0; i < 119; ++i) {
    text120 += "测";
  }
  text120 += "👍🏽";
  const std::string text121 = text120 + "试";
  const auto errorBody = [](const std::string& text) {
    return accounttest::encoded(R"({"error":")" + text + R"(","code":7})");
  };
  const struct {
    std::string rule;
    bool authenticated;
    std::string expected;
  } cases[] = {
      {"status=302 location=https://img1.pelorin.test/x.jpg", true, "302 请求失败（302）"},
      {"status=404 body=" + errorBody(text120), true, "404 " + text120},
      {"status=404 body=" + errorBody(text121), true, "404 请求失败（404）"},
      {"status=404 body=" + errorBody(""), true, "404 请求失败（404）"},
      {"status=500 body=" + errorBody(text120), true, "500 请求失败（500）"},
      {"status=409 body=not%20json", true, "409 请求失败（409）"},
      {"status=429 body=" + errorBody("慢一点"), true, "请求过于频繁，请稍后重试"},
      {"status=429", false, "请求过于频繁，请稍后重试"},
      {"status=400 body=" + errorBody("坏请求"), false, "400 坏请求"},
      {"status=403 body=" + errorBody("不行"), false, "403 不行"},
      {"status=204", true, "body: "},
      {"status=299 body=" + errorBody("x"), true, "body: {\"error\":\"x\",\"code\":7}"},
  };
  for (const auto& c : cases) {
    (*harness_)->hostile().clear();
    hostile("path=/api/auth/me " + c.rule);
    EXPECT_EQ(get("/api/auth/me", c.authenticated), c.expected) << c.rule;
  }
  // The redirect was not followed: one request per case reached the stand-in.
  EXPECT_EQ(journal().size(), std::size(cases));
  EXPECT_TRUE(account().credentials());
}

TEST_F(AccountRequestTest, ABodyThatCannotBeDecompressedIsAFailureNotAnAnswer) {
  signedIn();
  // A gzip header followed by bytes no inflater accepts, and a body that is no gzip at all:
  // either way the 200 must not hand a partial or raw body on as the answer.
  const QByteArray gzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  const QByteArray bodies[] = {gzipHeader + QByteArray(4000, '\xff'), "not gzip at all"};
  for (const QByteArray& body : bodies) {
    (*harness_)->hostile().clear();
    hostile("path=/api/auth/me status=200 header=Content-Type:application%2Foctet-stream "
            "header=Content-Encoding:gzip body=" +
            body.toPercentEncoding().toStdString());
    EXPECT_EQ(get("/api/auth/me"), "无法连接 Pelorin，请检查网络")
        << body.left(12).toHex().toStdString();
  }
  EXPECT_TRUE(account().credentials());
}

TEST_F(AccountRequestTest, TheLoginsStatusesHaveTheirOwnMessages) {
  const auto login = [this] {
    ServiceCall call(QStringLiteral("/api/auth/login"));
    call.authenticated = false;
    call.body = QByteArray(R"({"email":"anna@example.com","password":"wrong"})");
    return outcomeOf(account().request(std::move(call)));
  };
  EXPECT_EQ(login(), "邮箱或密码错误");
  const struct {
    const char* status;
    std::string expected;
  } cases[] = {{"400", "邮箱格式不正确"},
               {"401", "邮箱或密码错误"},
               {"403", "账号已停用"},
               {"404", "404 请求失败（404）"}};
  for (const auto& c : cases) {
    (*harness_)->hostile().clear();
    hostile(std::string("path=/api/auth/login status=") + c.status);
    EXPECT_EQ(login(), c.expected) << c.status;
  }
}

} // namespace
