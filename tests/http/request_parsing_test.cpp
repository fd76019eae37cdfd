#include "http/request_info.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "test_support.h"

namespace qv {
namespace {

// What a handler saw of one request.
struct Seen {
  int calls = 0;
  std::string handler;
  std::string command, version, document, query, form, unparsed, request_line, remote_ip;
  HttpCommandType type = HttpCommandType::Unknown;
  std::vector<std::string> params;
  std::vector<std::string> cookies;
  std::string host, from, content_type, connection, range;
  int64_t content_length = -2;
  bool auth_exists = false;
  std::string user, password;
  std::string post_stream;
};

class RequestParsingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto record = [](const char* which) {
      return [which](ConnectionContext*, Request& r, Response& response) {
        std::lock_guard lock(mutex_);
        Seen& s = seen_;
        ++s.calls;
        s.handler = which;
        s.command = r.command;
        s.type = r.command_type;
        s.version = r.version;
        s.document = r.document;
        s.query = r.query_params;
        s.form = r.form_params;
        s.unparsed = r.unparsed_params;
        s.request_line = r.request_line;
        s.remote_ip = r.remote_ip;
        s.params = r.params.Lines();
        s.cookies.clear();
        for (const auto& c : r.cookies) s.cookies.push_back(c.cookie_name + "=" + c.value);
        s.host = r.host;
        s.from = r.from;
        s.content_type = r.content_type;
        s.connection = r.connection;
        s.range = r.range;
        s.content_length = r.content_length;
        s.auth_exists = r.auth_exists;
        s.user = r.auth_username;
        s.password = r.auth_password;
        s.post_stream.assign(static_cast<size_t>(r.post_stream.Size()), '\0');
        r.post_stream.Read(s.post_stream.data(), s.post_stream.size());
        response.content_text = "ok";
      };
    };
    HttpServer::Events events;
    events.on_command_get = record("get");
    events.on_command_other = record("other");
    server_ = new HttpServer(std::move(events));
    port_ = test::StartOnLoopback(*server_);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Sends the request and returns what the handler saw (calls 0: no handler ran).
  static Seen Send(const std::string& request, bool half_close = false, std::string* answer = nullptr) {
    {
      std::lock_guard lock(mutex_);
      seen_ = Seen{};
    }
    std::string reply = test::Exchange(port_, request, {.half_close = half_close}).raw;
    if (answer) *answer = reply;
    std::lock_guard lock(mutex_);
    return seen_;
  }

  static HttpServer* server_;
  static int port_;
  static std::mutex mutex_;
  static Seen seen_;
};

HttpServer* RequestParsingTest::server_ = nullptr;
int RequestParsingTest::port_ = 0;
std::mutex RequestParsingTest::mutex_;
Seen RequestParsingTest::seen_;

TEST_F(RequestParsingTest, TargetAndParametersTable) {
  struct Case {
    std::string request;
    std::string document, query, unparsed;
    std::vector<std::string> params;
  } const cases[] = {
      {"GET /Page?A=1&a=2 HTTP/1.1\r\n\r\n", "/Page", "A=1&a=2", "A=1&a=2", {"A=1", "a=2"}},
      {"GET /d?name=a+b%2Bc%41 HTTP/1.1\r\n\r\n", "/d", "name=a+b%2Bc%41", "name=a+b%2Bc%41",
       {"name=a b+cA"}},
      {"GET /d?q=%zz1 HTTP/1.1\r\n\r\n", "/d", "q=%zz1", "q=%zz1", {"q=1"}},
      {"GET /d?q=%4 HTTP/1.1\r\n\r\n", "/d", "q=%4", "q=%4", {std::string("q=\x04")}},
      {"GET /a%2Fb HTTP/1.1\r\n\r\n", "/a/b", "", "", {}},
      {"GET /A%20B HTTP/1.1\r\n\r\n", "/A B", "", "", {}},
      {"GET /MiXeD/Case HTTP/1.1\r\n\r\n", "/MiXeD/Case", "", "", {}},
      {"GET /path=x/y HTTP/1.1\r\n\r\n", "/path", "", "", {}},
      {"GET \\dir\\file HTTP/1.1\r\n\r\n", "/dir/file", "", "", {}},
      {"GET /x?a=1&&b=2& HTTP/1.1\r\n\r\n", "/x", "a=1&&b=2&", "a=1&&b=2&", {"a=1", "", "b=2"}},
      {"GET /x?%u0041=%u20AC HTTP/1.1\r\n\r\n", "/x", "%u0041=%u20AC", "%u0041=%u20AC", {"A=\x80"}},
      {"GET /x? HTTP/1.1\r\n\r\n", "/x", "", "", {}},
      {"GET / HTTP/1.1\r\n\r\n", "/", "", "", {}},
      {"GET /lf?x=1 HTTP/1.1\n\n", "/lf", "x=1", "x=1", {"x=1"}},
  };
  for (const Case& c : cases) {
    const Seen s = Send(c.request);
    ASSERT_EQ(s.calls, 1) << c.request;
    EXPECT_EQ(s.document, c.document) << c.request;
    EXPECT_EQ(s.query, c.query) << c.request;
    EXPECT_EQ(s.unparsed, c.unparsed) << c.request;
    EXPECT_EQ(s.params, c.params) << c.request;
  }
}

TEST_F(RequestParsingTest, RequestLineFields) {
  struct Case {
    std::string request;
    std::string handler, command, version, request_line;
    HttpCommandType type;
  } const cases[] = {
      {"GET /x HTTP/1.1\r\n\r\n", "get", "GET", "HTTP/1.1", "GET /x HTTP/1.1", HttpCommandType::Get},
      {"get /x HTTP/1.0\r\n\r\n", "get", "GET", "HTTP/1.0", "get /x HTTP/1.0", HttpCommandType::Get},
      {"HEAD /x HTTP/1.1\r\n\r\n", "get", "HEAD", "HTTP/1.1", "HEAD /x HTTP/1.1", HttpCommandType::Head},
      {"POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "get", "POST", "HTTP/1.1", "POST /x HTTP/1.1",
       HttpCommandType::Post},
      {"DELETE /x HTTP/1.1\r\n\r\n", "other", "DELETE", "HTTP/1.1", "DELETE /x HTTP/1.1",
       HttpCommandType::Delete},
      {"options * HTTP/1.1\r\n\r\n", "other", "OPTIONS", "HTTP/1.1", "options * HTTP/1.1",
       HttpCommandType::Options},
      {"BREW /pot HTTP/1.1\r\n\r\n", "other", "BREW", "HTTP/1.1", "BREW /pot HTTP/1.1",
       HttpCommandType::Unknown},
  };
  for (const Case& c : cases) {
    const Seen s = Send(c.request);
    ASSERT_EQ(s.calls, 1) << c.request;
    EXPECT_EQ(s.handler, c.handler) << c.request;
    EXPECT_EQ(s.command, c.command) << c.request;
    EXPECT_EQ(s.version, c.version) << c.request;
    EXPECT_EQ(s.request_line, c.request_line) << c.request;
    EXPECT_EQ(s.type, c.type) << c.request;
    EXPECT_EQ(s.remote_ip, "127.0.0.1");
  }
  EXPECT_EQ(Send("OPTIONS * HTTP/1.1\r\n\r\n").document, "*");
}

// A request line without a version (an HTTP/0.9 request) would take the
// next request as its headers: it is refused and the connection closes.
TEST_F(RequestParsingTest, ARequestWithoutAVersionIsRefused) {
  std::string answer;
  const Seen s = Send("GET /\r\n\r\nGET /next HTTP/1.1\r\n\r\n", false, &answer);
  EXPECT_EQ(s.calls, 0);
  EXPECT_EQ(answer,
            "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 50\r\n\r\n"
            "<HTML><BODY><B>400 Bad Request</B></BODY></HTML>\r\n");
}

TEST_F(RequestParsingTest, FormBodiesAndQueries) {
  struct Case {
    std::string request;
    bool half_close;
    std::string form, unparsed;
    std::vector<std::string> params;
  } const cases[] = {
      {"POST /p?x=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 3\r\n\r\nx=1",
       false, "x=1", "x=1&x=2", {"x=1", "x=2"}},
      {"POST /p?x=2 HTTP/1.1\r\nContent-Type: APPLICATION/X-WWW-FORM-URLENCODED\r\n"
       "Content-Length: 3\r\n\r\nx=1",
       false, "x=1", "x=1&x=2", {"x=1", "x=2"}},
      {"POST /p?x=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
       "Content-Length: 3\r\n\r\nx=1",
       false, "x=1", "x=1&x=2", {"x=2"}},
      {"POST /p HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 13\r\n\r\nuName=a&uPass",
       false, "uName=a&uPass", "uName=a&uPass", {"uName=a", "uPass"}},
      // Neither a length nor chunks: no body, answered without waiting for more.
      {"POST /p?q=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nk=v", false, "",
       "q=1", {"q=1"}},
      {"POST /p HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nk=v", false, "", "", {}},
      // A body that is not a form stays out of Params.
      {"POST /p?q=1 HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\na=b&c", false,
       "a=b&c", "a=b&c&q=1", {"q=1"}},
  };
  for (const Case& c : cases) {
    const Seen s = Send(c.request, c.half_close);
    ASSERT_EQ(s.calls, 1) << c.request;
    EXPECT_EQ(s.form, c.form) << c.request;
    EXPECT_EQ(s.post_stream, c.form) << c.request;
    EXPECT_EQ(s.unparsed, c.unparsed) << c.request;
    EXPECT_EQ(s.params, c.params) << c.request;
  }
}

TEST_F(RequestParsingTest, HeaderFields) {
  const Seen s = Send(
      "GET /h HTTP/1.1\r\n"
      "host: first\r\n"
      "  folded\r\n"
      "From: someone@example.org\r\n"
      "Content-Type: text/x; a=b\r\n"
      "Connection: Keep-Alive\r\n"
      "Range: bytes=0-5\r\n"
      "Content-Length: 0\r\n"
      "Cookie: a=1; b=2\r\n"
      "Cookie: c=3;novalue; d=x=y\r\n"
      "Authorization: Basic dXNlcjpwYXNzOndvcmQ=\r\n"
      "\r\n");
  ASSERT_EQ(s.calls, 1);
  EXPECT_EQ(s.host, "first folded");
  EXPECT_EQ(s.from, "someone@example.org");
  EXPECT_EQ(s.content_type, "text/x; a=b");
  EXPECT_EQ(s.connection, "Keep-Alive");
  EXPECT_EQ(s.range, "0-5");
  EXPECT_EQ(s.content_length, 0);
  EXPECT_EQ(s.cookies, (std::vector<std::string>{"a=1", "b=2", "c=3", "novalue=", "d=x=y"}));
  EXPECT_TRUE(s.auth_exists);
  EXPECT_EQ(s.user, "user");
  EXPECT_EQ(s.password, "pass:word");
}

TEST_F(RequestParsingTest, ContentLengthTable) {
  struct Case {
    const char* header;
    int64_t expected;
  } const cases[] = {{"", -1}, {"Content-Length: 7\r\n", 7}, {"Content-Length: 0\r\n", 0},
                     {"Content-Length: 007\r\n", 7}};
  for (const auto& c : cases) {
    const std::string body = c.expected > 0 ? std::string(static_cast<size_t>(c.expected), 'b') : "";
    EXPECT_EQ(Send(std::string("GET / HTTP/1.1\r\n") + c.header + "\r\n" + body).content_length,
              c.expected)
        << c.header;
  }
}

TEST_F(RequestParsingTest, AbsoluteTargetGivesHostWhenHeaderIsEmpty) {
  Seen s = Send("GET http://example.org:81/x/y?q=1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(s.host, "example.org");
  EXPECT_EQ(s.document, "/x/y");
  EXPECT_EQ(s.params, std::vector<std::string>{"q=1"});
  s = Send("GET http://example.org/x HTTP/1.1\r\nHost: mine\r\n\r\n");
  EXPECT_EQ(s.host, "mine");
}

TEST_F(RequestParsingTest, LongestLineAndMostHeaderLinesAreAccepted) {
  // The request line with its CR is exactly 16384 bytes.
  const std::string prefix = "GET /", suffix = " HTTP/1.1\r";
  const std::string line = prefix + std::string(16384 - prefix.size() - suffix.size(), 'a') + suffix;
  ASSERT_EQ(line.size(), 16384u);
  EXPECT_EQ(Send(line + "\n\r\n").calls, 1);

  std::string request = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 1024; ++i) request += "X-H" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(Send(request + "\r\n").calls, 1);
}

// Heads over their limits are answered, so that the client (and the access
// log) learns why, and the connection closes.
TEST_F(RequestParsingTest, HeadsOverTheirLimitsAreAnsweredAndClose) {
  std::string too_many = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 1025; ++i) too_many += "X-H" + std::to_string(i) + ": v\r\n";
  too_many += "\r\n";
  auto refusal = [](const std::string& reason) {
    const std::string page = "<HTML><BODY><B>" + reason + "</B></BODY></HTML>\r\n";
    return "HTTP/1.1 " + reason + "\r\nConnection: close\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\n\r\n" + page;
  };
  const std::string uri_too_long = refusal("414 Request-URI Too Long. 256 Chars max");
  const std::string fields_too_large = refusal("431 Request Header Fields Too Large");
  struct Case {
    std::string name;
    std::string request;
    std::string answer;
  } const cases[] = {
      {"request line over the limit", "GET /" + std::string(16384, 'a') + " HTTP/1.1\r\n\r\n", uri_too_long},
      {"no line end", std::string(20000, 'a'), uri_too_long},
      {"header line over the limit", "GET / HTTP/1.1\r\nX: " + std::string(16384, 'x') + "\r\n\r\n", fields_too_large},
      {"1025 header lines", too_many, fields_too_large},
  };
  for (const Case& c : cases) {
    std::string answer;
    const Seen s = Send(c.request, false, &answer);
    EXPECT_EQ(s.calls, 0) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
}

// A scheme other than Basic is a header the server does not use: the page is
// answered as without it.
TEST_F(RequestParsingTest, OtherAuthorizationSchemesAreIgnored) {
  for (const char* value : {"Bearer abc.def.ghi", "Negotiate YIIFyQYGKwYBBQUCoIIF", "Digest username=\"u\""}) {
    std::string answer;
    const Seen s = Send(std::string("GET /page HTTP/1.1\r\nAuthorization: ") + value + "\r\n\r\n", false, &answer);
    EXPECT_EQ(s.calls, 1) << value;
    EXPECT_EQ(s.document, "/page") << value;
    EXPECT_TRUE(s.auth_exists) << value;
    EXPECT_EQ(s.user, "") << value;
    EXPECT_EQ(s.password, "") << value;
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok") << value;
  }
}

// Malformed requests: the connection is closed and nothing is written.
TEST_F(RequestParsingTest, MalformedRequestsCloseWithoutAnswer) {
  struct Case {
    std::string name;
    std::string request;
    bool half_close;
  } const cases[] = {
      {"no blank", "GARBAGE\r\n\r\n", false},
      {"empty line", "\r\n\r\n", false},
      {"body cut short", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", true},
      {"headers cut short", "GET / HTTP/1.1\r\nHost: x\r\n", true},
      {"nothing", "", true},
  };
  for (const Case& c : cases) {
    std::string answer;
    const Seen s = Send(c.request, c.half_close, &answer);
    EXPECT_EQ(s.calls, 0) << c.name;
    EXPECT_EQ(answer, "") << c.name;
  }
  // The server goes on serving.
  EXPECT_EQ(Send("GET / HTTP/1.1\r\n\r\n").calls, 1);
}

TEST_F(RequestParsingTest, ExpectContinue) {
  std::string answer;
  Seen s = Send("POST /e HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 3\r\n\r\nk=v", false, &answer);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.form, "k=v");
  EXPECT_EQ(answer.substr(0, 42), "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n");

  s = Send("POST /e HTTP/1.1\r\nExpect: something\r\nContent-Length: 3\r\n\r\nk=v", false, &answer);
  EXPECT_EQ(s.calls, 0);
  EXPECT_EQ(answer, "HTTP/1.1 417 \r\nConnection: close\r\n\r\n");

  // Before HTTP/1.1 the header is not looked at.
  s = Send("POST /e HTTP/1.0\r\nExpect: something\r\nContent-Length: 3\r\n\r\nk=v", false, &answer);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
}

}  // namespace
}  // namespace qv
