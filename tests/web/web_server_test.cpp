// The web page's server through a real HTTP client on 127.0.0.1, against a fake backend.
#include "web/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "raw_connection.h"

namespace tarnwick::web {
namespace {

using Clock = std::chrono::steady_clock;
// The server gets this as its access token and the cases build their cookies and links from it, so
// both sides change together.
constexpr char kToken[] = "00112233445566778899aabbccddeeff";

// Rounds down to whole milliseconds, so 199.9 ms counts as 199.
long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Answers every call at once and records what reached it.
class FakeBackend : public WebBackend {
 public:
  WebState State(uint64_t logAfter) override {
    Record("state " + std::to_string(logAfter));
    WebState state;
    state.serving = true;
    state.romTitle = "SUPER MARIO 64";
    state.rate = 1234.5;
    // The serial is one past the number asked for, so an answer shows that the query's value came
    // through: after=41 gives 42.
    state.log.push_back({logAfter + 1, "Serving", false});
    return state;
  }
  RomListing Library(bool rescan) override {
    Record(rescan ? "library rescan" : "library");
    RomListing listing;
    listing.folder = "/roms";
    RomEntry entry;
    entry.id = "0123456789abcdef";
    entry.fileName = "sub/Game.z64";
    // Must not appear in any answer; the library check searches the body for a part of this path.
    entry.path = "/secret/place/sub/Game.z64";
    entry.title = "GAME";
    listing.entries.push_back(entry);
    return listing;
  }
  ActionResult Choose(const std::string& id) override { return Done("choose " + id); }
  ActionResult Start() override { return Done("start"); }
  ActionResult Stop() override { return Done("stop"); }
  std::vector<SettingField> Settings() override {
    Record("settings");
    // One field of each kind. EndpointsAnswerTheirJson compares the resulting JSON character for
    // character, so a change here needs the same change there.
    return {{"Delay", "2", "range", 0, 100, {}},
            {"Pacing", "Auto", "choice", 0, 0, {"Bursts", "Even", "Auto"}}};
  }
  ActionResult ChangeSettings(
      const std::vector<std::pair<std::string, std::string>>& values) override {
    std::string call = "change";
    // Appends the pairs in the order received, as in "change Delay=5 Pacing=Auto".
    for (const auto& [name, value] : values) {
      call += " " + name + "=" + value;
    }
    ActionResult result = Done(call);
    // Added although `ok` stays true, so that one answer carries both a message and a field error.
    result.fieldErrors.emplace_back("Delay", "Delay must be between 0 and 100");
    return result;
  }
  ActionResult AnswerConsole(const std::string& address) override {
    return Done("answer " + address);
  }

  std::vector<std::string> Calls() {
    // The server calls the backend from its own threads while the test reads. The copy lets the
    // test compare without holding the lock.
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

 private:
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
  // Records the call and puts its text into the message too, so a test can check the call in the
  // record and in the answer's body.
  ActionResult Done(const std::string& call) {
    Record(call);
    ActionResult result;
    result.ok = true;
    result.messages.push_back("done: " + call);
    return result;
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WebServerOptions options;
    options.address = "127.0.0.1";
    options.token = kToken;
    // Given in mixed case on purpose: HostCases asks for it in lower case and in capitals.
    options.hostNames = {"Box.Lan"};
    std::string error;
    ASSERT_TRUE(server.Start(options, &error)) << error;
    // The options name no port here, so the one in use is asked for after the start.
    port = server.Port();
    ASSERT_NE(port, 0);
  }

  // Gives each caller a connection of its own. The read timeout of 20 s keeps a server that never
  // answers from hanging the test.
  std::unique_ptr<httplib::Client> NewClient() {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(20, 0);
    return client;
  }
  std::string HostHeader() const { return "127.0.0.1:" + std::to_string(port); }
  httplib::Headers Authorised() const {
    return {{"Cookie", std::string("tarnwick_token=") + kToken}};
  }
  // An issued CSRF token and the page's own Origin with the cookie.
  httplib::Headers ForPost() {
    // The session request leaves no record in the backend, which the tests that compare Calls()
    // after ForPost rely on.
    auto answer = NewClient()->Get("/api/session", Authorised());
    // Not an ASSERT, because those return without a value and this function has to return headers.
    // The `if` below covers the failure.
    EXPECT_TRUE(answer);
    std::string csrf;
    if (answer) {
      const size_t start = answer->body.find("\"csrf\":\"");
      // The searched text is 8 characters long, so the token starts 8 past its place; 32
      // characters are taken.
      csrf = answer->body.substr(start + 8, 32);
    }
    httplib::Headers headers = Authorised();
    headers.emplace("X-CSRF-Token", csrf);
    // Scheme, address and port together: PostNeedsAnIssuedCsrfTokenAndTheOwnOrigin shows that
    // another port is refused.
    headers.emplace("Origin", "http://" + HostHeader());
    return headers;
  }
  // The status of the raw `request`'s answer, or 0 when the server only closed.
  int RawStatus(const std::string& request, int milliseconds = 10000) {
    test::RawConnection connection(port);
    EXPECT_TRUE(connection.Connected());
    // The result is not checked, because a server that refuses early may close before it has taken
    // the whole request.
    connection.Send(request);
    const std::string answer = connection.Receive(milliseconds);
    // "HTTP/1.1 " has 9 characters, so the status is the three after it: "HTTP/1.1 421 ..." gives
    // 421. The prefix check also keeps std::stoi, which throws on text without a number, from
    // seeing anything else.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
  }

  FakeBackend backend;
  // Declared after the backend it is built from, so it is destroyed first and no call can reach a
  // backend that is gone.
  WebServer server{backend};
  uint16_t port = 0;
};

// Walks the two ways to show the token, link and cookie. A right link is not answered with the
// page but with a 303 that sets the cookie and leads to "/", so the token drops out of the
// address.
TEST_F(WebServerTest, TokenCases) {
  struct Case {
    const char* name;
    std::string path;
    std::string cookie;
    int status;
  };
  const Case cases[] = {
      {"no token", "/", "", 401},
      {"no token, API", "/api/state", "", 401},
      {"no token, other path", "/anything", "", 401},
      {"wrong token in the link", "/?token=00112233445566778899aabbccddeefe", "", 401},
      {"token's prefix in the link", "/?token=0011223344", "", 401},
      {"right token in the link", std::string("/?token=") + kToken, "", 303},
      {"from the cookie", "/", std::string("tarnwick_token=") + kToken, 200},
      {"from the cookie among others", "/api/state",
       std::string("a=b; tarnwick_token=") + kToken + "; c=d", 200},
      {"wrong cookie", "/", "tarnwick_token=ffffffffffffffffffffffffffffffff", 401},
      {"empty cookie", "/", "tarnwick_token=", 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers;
    // An empty text sends no Cookie header at all, unlike the "empty cookie" case, which sends the
    // name without a value.
    if (!c.cookie.empty()) {
      headers.emplace("Cookie", c.cookie);
    }
    // The client does not follow redirects unless told to, so the 303 itself is seen.
    auto answer = NewClient()->Get(c.path.c_str(), headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    if (c.status == 303) {
      EXPECT_EQ(answer->get_header_value("Location"), "/");
      // The whole header is compared, attributes included; 34560000 seconds are 400 days.
      EXPECT_EQ(answer->get_header_value("Set-Cookie"),
                std::string("tarnwick_token=") + kToken +
                    "; HttpOnly; SameSite=Strict; Path=/; Max-Age=34560000");
    } else {
      EXPECT_FALSE(answer->has_header("Set-Cookie"));
    }
    // Refusals outside /api/ are pages for a person: they must say where the token is printed and
    // carry no script.
    if (c.status == 401 && c.path.rfind("/api/", 0) != 0) {
      EXPECT_NE(answer->body.find("Token needed"), std::string::npos);
      EXPECT_EQ(answer->body.find("<script"), std::string::npos);
      EXPECT_NE(answer->body.find("tarnwick-serve printed"), std::string::npos);
    }
  }
  // Of all the cases just one reaches the backend, the state request with the right cookie.
  // Without an `after` in the query the number is 0.
  EXPECT_TRUE(backend.Calls() == std::vector<std::string>{"state 0"});
}

TEST_F(WebServerTest, AWrongTokenIsSlowedDown) {
  // Taken before the client connects, so the time includes the connection; that is harmless for a
  // lower bound.
  const auto start = Clock::now();
  auto answer = NewClient()->Get("/?token=ffffffffffffffffffffffffffffffff");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 401);
  EXPECT_GE(MillisecondsSince(start), 200);
}

// The name is compared without regard to case and as a whole, so "evil.box.lan" does not pass for
// "box.lan". The port needs to be a number but not the server's own: "box.lan:8080" is accepted,
// "localhost:http" is not.
TEST_F(WebServerTest, HostCases) {
  struct Case {
    const char* name;
    std::string host;  // empty: no Host header at all
    int status;
  };
  const Case cases[] = {
      {"address and port", HostHeader(), 200},
      {"localhost", "localhost", 200},
      {"localhost with a port, in capitals", "LOCALHOST:" + std::to_string(port), 200},
      {"a given host name", "box.lan:8080", 200},
      {"a given host name in other case", "BOX.LAN", 200},
      {"a foreign name", "evil.example", 421},
      {"a foreign name with the port", "evil.example:" + std::to_string(port), 421},
      {"a name that ends like a given one", "evil.box.lan", 421},
      {"an IPv6 literal", "[::1]:8080", 421},
      {"a bad port", "localhost:http", 421},
      {"missing", "", 421},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written by hand, because an HTTP client would add a Host header of its own and the "missing"
    // case could not be sent.
    std::string request = "GET /api/state HTTP/1.1\r\n";
    if (!c.host.empty()) {
      request += "Host: " + c.host + "\r\n";
    }
    // Asking for a close lets Receive return with the answer instead of waiting out its 10 s.
    request += std::string("Cookie: tarnwick_token=") + kToken + "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(RawStatus(request), c.status);
  }
}

TEST_F(WebServerTest, PostNeedsAnIssuedCsrfTokenAndTheOwnOrigin) {
  // Fetched once and used for all the cases, so the token also has to survive the refused requests
  // before the good one.
  const httplib::Headers good = ForPost();
  const std::string csrf = good.find("X-CSRF-Token")->second;
  const std::string origin = "http://" + HostHeader();
  struct Case {
    const char* name;
    std::string csrf;    // empty: no header
    std::string origin;  // empty: no header
    int status;
  };
  // Each refused case has one thing wrong and the rest right, so its 403 can come from nothing
  // else.
  const Case cases[] = {
      {"no CSRF header", "", origin, 403},
      {"a wrong CSRF token", "ffffffffffffffffffffffffffffffff", origin, 403},
      {"a foreign Origin", csrf, "http://evil.example", 403},
      {"an Origin of another port", csrf, "http://127.0.0.1:1", 403},
      {"no Origin", csrf, "", 403},
      {"the \"null\" Origin", csrf, "null", 403},
      {"both right", csrf, origin, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers = Authorised();
    if (!c.csrf.empty()) {
      headers.emplace("X-CSRF-Token", c.csrf);
    }
    if (!c.origin.empty()) {
      headers.emplace("Origin", c.origin);
    }
    auto answer = NewClient()->Post("/api/start", headers, "{}", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
  }
  // A POST with everything but the access token.
  httplib::Headers noToken{{"X-CSRF-Token", csrf}, {"Origin", origin}};
  auto answer = NewClient()->Post("/api/start", noToken, "{}", "application/json");
  ASSERT_TRUE(answer);
  // 401 and not 403: with a good CSRF token and Origin, the missing access token still decides.
  EXPECT_EQ(answer->status, 401);
  // One "start" for the one accepted case; a refused request that got through would add another.
  EXPECT_TRUE(backend.Calls() == std::vector<std::string>{"start"});
}

// An id is a string of exactly 16 characters from 0-9 and a-f. The refused bodies miss that by one
// step each, such as 15 or 17 characters, capitals, a "g", a slash in the middle or a number in
// place of a string, or they are not the expected JSON object.
TEST_F(WebServerTest, OnlyRomIdsReachTheBackend) {
  // Valid headers for all the bodies, so a refusal comes from the body (400) and not from the CSRF
  // check (403).
  const httplib::Headers headers = ForPost();
  const char* refused[] = {R"({"id":"../../etc/passwd"})",
                           R"({"id":"/etc/passwd"})",
                           R"({"id":"C:\\Windows\\win.ini"})",
                           R"({"id":"0123456789abcde"})",
                           R"({"id":"0123456789abcdef0"})",
                           R"({"id":"0123456789ABCDEF"})",
                           R"({"id":"0123456789abcdeg"})",
                           R"({"id":"01234567/9abcdef"})",
                           R"({"id":""})",
                           R"({"id":1234567890123456})",
                           R"({"path":"/roms/Game.z64"})",
                           R"({"id":"0123456789abcdef")",
                           "not json",
                           "[]",
                           ""};
  for (const char* body : refused) {
    SCOPED_TRACE(body);
    auto answer = NewClient()->Post("/api/choose", headers, body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_NE(answer->body.find(R"("ok":false)"), std::string::npos) << answer->body;
    // The quote after the bracket means that the list holds at least one message.
    EXPECT_NE(answer->body.find(R"("messages":[")"), std::string::npos) << answer->body;
  }
  // Checked before the good request, so that whatever is recorded by now could only come from a
  // refused body.
  EXPECT_TRUE(backend.Calls().empty());
  auto answer =
      NewClient()->Post("/api/choose", headers, R"({"id":"0123456789abcdef"})", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // The whole body is compared: the keys come in alphabetical order, and `fieldErrors` is an empty
  // object, not left out, when there are none.
  EXPECT_EQ(answer->body,
            R"({"fieldErrors":{},"messages":["done: choose 0123456789abcdef"],"ok":true})");
  EXPECT_TRUE(backend.Calls() == std::vector<std::string>{"choose 0123456789abcdef"});
}

TEST_F(WebServerTest, EndpointsAnswerTheirJson) {
  const httplib::Headers get = Authorised();
  auto client = NewClient();
  auto state = client->Get("/api/state?after=41", get);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  EXPECT_EQ(state->get_header_value("Content-Type"), "application/json");
  // Serial 42 is the 41 of the query plus the fake backend's 1.
  EXPECT_NE(state->body.find(R"("log":[{"failure":false,"serial":42,"text":"Serving"}])"),
            std::string::npos)
      << state->body;
  EXPECT_NE(state->body.find(R"("rate":1234.5)"), std::string::npos) << state->body;
  auto library = client->Get("/api/library?rescan=1", get);
  ASSERT_TRUE(library);
  EXPECT_EQ(library->status, 200);
  EXPECT_NE(library->body.find(R"("fileName":"sub/Game.z64")"), std::string::npos);
  // The backend's entry holds a full path; neither its value nor a key for it may reach the page.
  EXPECT_EQ(library->body.find("secret"), std::string::npos) << library->body;
  EXPECT_EQ(library->body.find("\"path\""), std::string::npos) << library->body;
  auto settings = client->Get("/api/settings", get);
  ASSERT_TRUE(settings);
  EXPECT_EQ(
      settings->body,
      R"({"settings":[{"choices":[],"highest":100,"kind":"range","lowest":0,"name":"Delay","value":"2"},)"
      R"({"choices":["Bursts","Even","Auto"],"highest":0,"kind":"choice","lowest":0,"name":"Pacing","value":"Auto"}]})");
  // A sign, a letter, and a number past the largest 64-bit value (18446744073709551615) are
  // refused instead of being wrapped or cut, and so is a `rescan` of 2.
  for (const char* bad : {"/api/state?after=-1", "/api/state?after=x",
                          "/api/state?after=99999999999999999999", "/api/library?rescan=2"}) {
    SCOPED_TRACE(bad);
    auto answer = client->Get(bad, get);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
  }

  const httplib::Headers post = ForPost();
  auto changed = NewClient()->Post(
      "/api/settings", post, R"({"values":{"Delay":"5","Pacing":"Auto"}})", "application/json");
  ASSERT_TRUE(changed);
  // A field error does not turn `ok` to false; the answer passes both on as the backend gave them.
  EXPECT_EQ(
      changed->body,
      R"({"fieldErrors":{"Delay":"Delay must be between 0 and 100"},"messages":["done: change Delay=5 Pacing=Auto"],"ok":true})");
  // The values must be strings inside an object: a bare number, an array and a missing `values`
  // are refused.
  for (const char* bad : {R"({"values":{"Delay":5}})", R"({"values":[]})", "{}"}) {
    SCOPED_TRACE(bad);
    auto answer = NewClient()->Post("/api/settings", post, bad, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
  }
  // An octet above 255, a host name and a missing address.
  for (const char* bad :
       {R"({"address":"192.168.1.400"})", R"({"address":"evil.example"})", "{}"}) {
    SCOPED_TRACE(bad);
    auto answer = NewClient()->Post("/api/answer", post, bad, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
  }
  auto answered =
      NewClient()->Post("/api/answer", post, R"({"address":"192.168.1.40"})", "application/json");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  // A stop needs no JSON, so an empty body is accepted.
  auto stopped = NewClient()->Post("/api/stop", post, "", "application/json");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 200);
  // The exact list also proves that none of the refused requests above got as far as the backend.
  EXPECT_TRUE(backend.Calls() == (std::vector<std::string>{"state 41", "library rescan", "settings",
                                                           "change Delay=5 Pacing=Auto",
                                                           "answer 192.168.1.40", "stop"}));
}

TEST_F(WebServerTest, ThePageIsServedWithItsTypes) {
  struct Case {
    const char* path;
    const char* type;
    const char* part;
  };
  // The last column is a short text found in that kind of file, enough to tell the three bodies
  // apart.
  const Case cases[] = {{"/", "text/html; charset=utf-8", "<html"},
                        {"/page.css", "text/css; charset=utf-8", "body"},
                        {"/page.js", "text/javascript; charset=utf-8", "fetch("}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = NewClient()->Get(c.path, Authorised());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), c.type);
    EXPECT_NE(answer->body.find(c.part), std::string::npos);
  }
  // The page is served at "/" alone; its usual file name is no second way to it.
  auto missing = NewClient()->Get("/index.html", Authorised());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// Covers answers from different stages, from the page itself to a request that cannot be parsed,
// since a header set in the page's handler alone would be missing from the others.
TEST_F(WebServerTest, EveryAnswerCarriesTheSecurityHeaders) {
  const std::string cookie = std::string("Cookie: tarnwick_token=") + kToken + "\r\n";
  // Holds the Connection header as well, so the requests built with it end with the server's close
  // and not with the 3 s wait.
  const std::string host = "Host: " + HostHeader() + "\r\nConnection: close\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"page", "GET / HTTP/1.1\r\n" + host + cookie + "\r\n", 200},
      {"API", "GET /api/session HTTP/1.1\r\n" + host + cookie + "\r\n", 200},
      {"token link", std::string("GET /?token=") + kToken + " HTTP/1.1\r\n" + host + "\r\n", 303},
      {"bad query", "GET /api/library?rescan=7 HTTP/1.1\r\n" + host + cookie + "\r\n", 400},
      {"no token", "GET / HTTP/1.1\r\n" + host + "\r\n", 401},
      {"no CSRF", "POST /api/stop HTTP/1.1\r\n" + host + cookie + "Content-Length: 0\r\n\r\n", 403},
      {"missing", "GET /nothing HTTP/1.1\r\n" + host + cookie + "\r\n", 404},
      {"other method", "PUT /api/stop HTTP/1.1\r\n" + host + cookie + "Content-Length: 0\r\n\r\n",
       405},
      {"bad host", "GET / HTTP/1.1\r\nHost: evil.example\r\n" + cookie + "\r\n", 421},
      {"no request", "BLAH\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RawConnection connection(port);
    connection.Send(c.request);
    const std::string answer = connection.Receive(3000);
    // rfind from position 0 matches at the start only, so this reads as "starts with".
    ASSERT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer;
    // The 2 keeps the line break of the last header, so that the header can match below with its
    // "\r\n".
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    // Each text ends with the line break, so the value has to be exactly this and not merely begin
    // with it.
    for (const char* header : {"Content-Security-Policy: default-src 'self'\r\n",
                               "X-Frame-Options: DENY\r\n", "X-Content-Type-Options: nosniff\r\n",
                               "Referrer-Policy: no-referrer\r\n", "Cache-Control: no-store\r\n"}) {
      EXPECT_NE(head.find(header), std::string::npos) << header << " in\n" << head;
    }
  }
}

TEST_F(WebServerTest, OversizedRequestPartsAreRefused) {
  const std::string cookie = std::string("Cookie: tarnwick_token=") + kToken + "\r\n";
  const httplib::Headers post = ForPost();
  // The oversized body comes with a valid CSRF token and Origin, which leaves its size as the one
  // reason to refuse it.
  const std::string change = "X-CSRF-Token: " + post.find("X-CSRF-Token")->second +
                             "\r\nOrigin: " + post.find("Origin")->second + "\r\n";
  const std::string host = "Host: " + HostHeader() + "\r\n";
  std::string manyHeaders;
  // Each line is short, 74 to 76 bytes, but together they come to about 45 KB, so this tries the
  // headers' total and not the length of one line.
  for (int i = 0; i < 600; ++i) {
    manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'a') + "\r\n";
  }
  struct Case {
    const char* name;
    std::string request;
    int status;  // 0: closed without an answer
  };
  const Case cases[] = {
      {"long URI",
       "GET /api/state?after=" + std::string(10000, '1') + " HTTP/1.1\r\n" + host + cookie + "\r\n",
       414},
      {"long header line",
       "GET / HTTP/1.1\r\n" + host + cookie + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n",
       400},
      {"many headers", "GET / HTTP/1.1\r\n" + host + cookie + manyHeaders + "\r\n", 400},
      {"long body",
       "POST /api/settings HTTP/1.1\r\n" + host + cookie + change +
           "Content-Length: 100000\r\n\r\n" + std::string(100000, ' '),
       413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = RawStatus(c.request);
    // 0 is accepted too: when a server closes with input still unread, TCP may send a reset, and
    // the client can lose the answer that was on its way.
    EXPECT_TRUE(status == c.status || status == 0) << status;
  }
  EXPECT_TRUE(backend.Calls().empty());
}

TEST_F(WebServerTest, ConnectionsPastTheBoundAreTurnedAwayAtOnce) {
  std::vector<std::unique_ptr<test::RawConnection>> held;
  // These send nothing and are kept open, so each goes on taking up one of the server's places.
  for (int i = 0; i < 16; ++i) {
    held.push_back(std::make_unique<test::RawConnection>(port));
    ASSERT_TRUE(held.back()->Connected());
  }
  // The server has taken them all in before the one past the bound comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::RawConnection extra(port);
  const auto start = Clock::now();
  bool closed = false;
  const std::string answer = extra.Receive(4000, &closed);
  // Receive waits up to 4 s, so a connection that was merely left waiting shows as not closed.
  EXPECT_TRUE(closed);
  EXPECT_LT(MillisecondsSince(start), 3000);
  // Both ways of turning away are accepted, a bare close and a 503.
  EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 503", 0) == 0) << answer;
  // Closes all 16, after which the server has to have room again for an ordinary request.
  held.clear();
  auto later = NewClient()->Get("/api/state", Authorised());
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 200);
}

TEST_F(WebServerTest, ASlowClientIsDroppedWhileOthersAreServed) {
  test::RawConnection slow(port);
  const auto start = Clock::now();
  // The blank line that ends the headers is left out, so the server goes on waiting for the rest
  // of the request.
  ASSERT_TRUE(slow.Send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  // Served while the slow connection is still open, so one unfinished request does not hold up the
  // others.
  for (int i = 0; i < 3; ++i) {
    auto answer = NewClient()->Get("/api/state", Authorised());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
  bool closed = false;
  // The wait of 30 s is longer than the upper limit below, so a late drop is still measured and
  // then fails there.
  slow.Receive(30000, &closed);
  EXPECT_TRUE(closed);
  // Dropped by the request's time bound (5 s), not at once and not never.
  EXPECT_GE(MillisecondsSince(start), 3000);
  EXPECT_LT(MillisecondsSince(start), 20000);
}

// Three kinds of open connection are held at the stop: one in the middle of a request, one that
// has sent nothing and one idle after a complete answer.
TEST_F(WebServerTest, StopEndsQuicklyWithClientsConnected) {
  test::RawConnection halfRequest(port);
  halfRequest.Send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  test::RawConnection silent(port);
  test::RawConnection keptAlive(port);
  keptAlive.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: tarnwick_token=" +
                 std::string(kToken) + "\r\n\r\n");
  // The connection stays open after the answer, so Receive takes its full 500 ms. With the pause
  // below that makes about 600 ms, well inside the 2 s bound, so the connections are still there
  // when the stop comes.
  ASSERT_EQ(keptAlive.Receive(500).rfind("HTTP/1.1 200", 0), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = Clock::now();
  server.Stop();
  // The connections' own time bounds are 2 and 5 s; a stop does not wait for them.
  EXPECT_LT(MillisecondsSince(start), 1000);
  bool closed = false;
  // What it receives does not matter; the call is there to learn whether the stop closed the
  // connection.
  halfRequest.Receive(2000, &closed);
  EXPECT_TRUE(closed);
  // SetUp has checked that the port is not 0 while serving, so 0 marks a stopped server.
  EXPECT_EQ(server.Port(), 0);
}

TEST(WebServerStart, AnAddressInUseIsReported) {
  FakeBackend backend;
  WebServer first(backend);
  WebServerOptions options;
  options.address = "127.0.0.1";
  options.token = kToken;
  std::string error;
  ASSERT_TRUE(first.Start(options, &error)) << error;
  // The first server was left to pick its port; the second is given that same one while the first
  // still listens.
  options.port = first.Port();
  WebServer second(backend);
  EXPECT_FALSE(second.Start(options, &error));
  // The operator reads this message, so it is compared in full: the address and port, the system's
  // wording for EADDRINUSE on Linux, and the setting to change.
  EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                       ": Address already in use; choose another port in \"Web Page\"");
}

}  // namespace
}  // namespace tarnwick::web
