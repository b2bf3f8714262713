// The web page's libraries as each build links them: an HTTP round trip on 127.0.0.1 with a JSON
// body, and JSON that fails without exceptions, in code built without exceptions like the program.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

using nlohmann::json;

// A server on a free port of 127.0.0.1, listening on a thread until the fixture ends.
class WebLibrariesTest : public ::testing::Test {
 protected:
  // The order matters: the handler is registered and the port bound before the thread starts, so
  // `port_` is known before any client is made.
  void SetUp() override {
    server_.Post("/count", [](const httplib::Request& request, httplib::Response& response) {
      // The last argument turns exceptions off: bad text gives a discarded value instead.
      const json body = json::parse(request.body, nullptr, false);
      // value() throws on anything but an object, so an array or a number has to be turned away
      // here.
      if (body.is_discarded() || !body.is_object()) {
        response.status = 400;
        return;
      }
      // A missing count is taken as 0 and answered with 1.
      const json answer = {{"name", body.value("name", std::string())},
                           {"count", body.value("count", 0) + 1}};
      response.set_content(answer.dump(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0) << "no free port on 127.0.0.1";
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Binding returns before the accept loop runs, so the tests wait for the loop itself.
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(server_.is_running()) << "the server did not start listening within 30 s";
  }

  void TearDown() override {
    // Stop comes before join, because the listening thread returns only when the server ends.
    server_.stop();
    // TearDown also runs when SetUp failed at the port, and then no thread was started.
    if (listener_.joinable()) {
      listener_.join();
    }
  }

  httplib::Server server_;
  int port_ = -1;
  std::thread listener_;
};

TEST_F(WebLibrariesTest, ServerAnswersAClientWithJson) {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(10);
  client.set_read_timeout(30);

  const httplib::Result counted =
      client.Post("/count", R"({"name":"Zelda","count":41})", "application/json");
  ASSERT_TRUE(counted) << "POST failed: " << httplib::to_string(counted.error());
  EXPECT_EQ(counted->status, 200);
  const json answer = json::parse(counted->body, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << counted->body;
  // 41 comes back as 42, so the body was read and not just echoed.
  EXPECT_EQ(answer, json({{"name", "Zelda"}, {"count", 42}}));

  const httplib::Result refused = client.Post("/count", "{not json", "application/json");
  ASSERT_TRUE(refused) << "POST failed: " << httplib::to_string(refused.error());
  EXPECT_EQ(refused->status, 400);

  // No handler is registered for this path, so the 404 is the library's own.
  const httplib::Result missing = client.Get("/nowhere");
  ASSERT_TRUE(missing) << "GET failed: " << httplib::to_string(missing.error());
  EXPECT_EQ(missing->status, 404);
}

TEST(WebLibrariesJson, BadTextIsDiscardedAndBadUtf8IsReplaced) {
  // Among these are an unclosed object, a trailing comma, a key without a value and a literal cut
  // short.
  for (const char* text : {"", "{", "[1,]", "{\"a\":}", "nul"}) {
    EXPECT_TRUE(json::parse(text, nullptr, false).is_discarded()) << text;
  }
  const json name = std::string("Mari\xff", 5);
  // The byte FF occurs nowhere in UTF-8. With `replace` it becomes U+FFFD, the bytes EF BF BD,
  // where the default handler would throw.
  EXPECT_EQ(name.dump(-1, ' ', false, json::error_handler_t::replace), "\"Mari\xEF\xBF\xBD\"");
}

}  // namespace
