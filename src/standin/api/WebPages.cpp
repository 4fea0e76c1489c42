/*
 * Answers the browser's two page paths with small HTML pages built in memory. The path is checked
 * before the method, so an unknown path gives 404 whatever its method, and a known one gives 405
 * unless the method is GET.
 */
#include "standin/api/WebPages.hpp"

#include <string_view>

namespace standin {

namespace {

// Both texts go into the markup unescaped, so pass fixed text without HTML characters.
std::string page(std::string_view title, std::string_view text) {
  std::string html = "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>";
  html.append(title);
  html.append("</title></head><body><h1>");
  html.append(title);
  html.append("</h1><p>");
  html.append(text);
  html.append("</p></body></html>");
  return html;
}

} // namespace

Reply serveWebPage(const Request& request) {
  const bool known = request.path == "/register" || request.path == "/forgot-password";
  if (!known) {
    return Reply::error(404, "未找到");
  }
  if (request.method != "GET") {
    return Reply::error(405, "不支持的请求方法");
  }
  const bool registering = request.path == "/register";
  return Reply::bytes(
      200, "text/html; charset=utf-8",
      registering
          ? page("注册 Pelorin",
                 "这是本机的云服务替身，不能注册新账号。请用启动时显示的示例账号登录。")
          : page("找回密码", "这是本机的云服务替身，不能重设密码。示例账号的密码在启动时显示。"));
}

} // namespace standin
