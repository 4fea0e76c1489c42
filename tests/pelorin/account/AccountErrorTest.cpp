// The message of an unexpected status: the service's own "error" text for a 4xx when it is a
// short, non-empty text, else the generic status message.
#include "pelorin/account/AccountError.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::AccountResponseError;

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

TEST(AccountErrorTest, AResponseErrorShowsAShortServiceTextOfA4xxOnly) {
  // "é" written as "e" and a combining accent: one character of two code points.
  const std::string combined = repeated("e\xCC\x81", 120);
  const std::string flags = repeated("🇨🇳", 120);
  const struct {
    int status;
    std::string body;
    std::string expected;
  } cases[] = {
      {404, R"({"error":")" + repeated("x", 120) + R"("})", repeated("x", 120)},
      {404, R"({"error":")" + repeated("x", 121) + R"("})", "请求失败（404）"},
      {404, R"({"error":")" + combined + R"("})", combined},
      {404, R"({"error":")" + flags + R"("})", flags},
      {404, R"({"error":")" + flags + R"(a"})", "请求失败（404）"},
      {404, R"({"error":""})", "请求失败（404）"},
      {400, R"({"error":"名称过长","field":"title"})", "名称过长"},
      {499, R"({"error":"x"})", "x"},
      {500, R"({"error":"服务内部错误"})", "请求失败（500）"},
      {302, R"({"error":"x"})", "请求失败（302）"},
      {399, R"({"error":"x"})", "请求失败（399）"},
      {409, "not json", "请求失败（409）"},
      {409, R"({"error":7})", "请求失败（409）"},
      {409, R"(["error"])", "请求失败（409）"},
      {409, R"({"message":"x"})", "请求失败（409）"},
      {409, "", "请求失败（409）"},
      {409, "{\"error\":\"\xFF\"}", "请求失败（409）"},
  };
  for (const auto& c : cases) {
    const AccountResponseError error = AccountResponseError::fromReply(c.status, c.body);
    EXPECT_EQ(error.message, c.expected) << c.status << " " << c.body;
    EXPECT_EQ(error.status, c.status);
    EXPECT_STREQ(error.what(), c.expected.c_str());
  }
}

TEST(AccountErrorTest, AResponseErrorIsAnAccountError) {
  try {
    throw AccountResponseError(404, "没有这张照片");
  } catch (const pelorin::AccountError& error) {
    EXPECT_EQ(error.message, "没有这张照片");
    EXPECT_EQ(dynamic_cast<const AccountResponseError&>(error).status, 404);
  }
}

} // namespace
