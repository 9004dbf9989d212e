#include "apps/velto/web/metrics.h"
#include "apps/velto/web/reply_times.h"
#include "apps/velto/web/web_access.h"
#include "apps/velto/web/web_server.h"
#include "base/text.h"
#include "platform/event_loop.h"

#include <arpa/inet.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velto {

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// A connection to the server, as bytes.
class Wire {
public:
  explicit Wire(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval patience{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    EXPECT_EQ(connect(fd_, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
  }
  ~Wire() { close(fd_); }
  Wire(const Wire &) = delete;
  Wire &operator=(const Wire &) = delete;

  void send(const std::string &text) {
    EXPECT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  /// What came until `end` was in it, or the connection ended.
  std::string readTo(const std::string &end) {
    std::array<char, 4096> part{};
    while (end.empty() || text_.find(end) == std::string::npos) {
      const ssize_t count = recv(fd_, part.data(), part.size(), 0);
      if (count <= 0)
        break;
      text_.append(part.data(), static_cast<size_t>(count));
    }
    const size_t at = end.empty() ? std::string::npos : text_.find(end);
    const size_t size = at == std::string::npos ? text_.size() : at + end.size();
    std::string read = text_.substr(0, size);
    text_.erase(0, size);
    return read;
  }

private:
  int fd_;
  std::string text_;
};

std::string request(const std::string &line, const std::string &headers = "",
                    const std::string &body = "") {
  const std::string host = headers.find("Host:") == std::string::npos ? "Host: localhost\r\n" : "";
  const std::string form =
      body.empty() ? "" : "Content-Type: application/x-www-form-urlencoded\r\n";
  return line + " HTTP/1.1\r\n" + host + headers + form +
         "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class Source final : public WebSource {
public:
  WebSnapshot snapshot() override { return now; }
  void act(const WebAction &action, std::function<void(WebResult)> done) override {
    acts.push_back(action.name + '/' + action.key + '/' + action.value);
    if (action.name != "never")
      done({true, "said"});
  }

  WebSnapshot now{.program = "test",
                  .title = "T-1",
                  .place = "port 1",
                  .states = {{"Link", {"Down", "Up"}, "Up"}},
                  .forms = {},
                  .tables = {{"Things",
                              {{"Id"}, {"Value", WebColumn::Kind::Value, "set"}},
                              {{"1", {"1", "a"}}, {"2", {"2", "b"}}}}},
                  .gauges = {{"Alarms set", 3, true}},
                  .activity = {},
                  .counters = {{"FramesIn", 7}, {"QueuePeak", 9, true}},
                  .problems = {{"T3", 2}},
                  .replies = {{"host", {0.1, 1}, {4, 0, 1}, 2.5}}};
  std::vector<std::string> acts;
};

class Web : public testing::Test {
protected:
  void SetUp() override {
    WebServer any(loop, source);
    if (const std::string problem = any.start({.port = 0}); !problem.empty())
      GTEST_SKIP() << problem;
  }
  void start(const std::string &token = "") {
    ASSERT_EQ(server->start({.port = 0, .token = token}), "");
    const std::string &address = server->address();
    port = *wholeNumber(address.substr(17, address.size() - 18), 1, 65535);
  }
  /// Does something in another thread, as a browser is, while the loop goes on.
  template <typename Work> auto beside(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      loop.runOnce(5);
    return result.get();
  }
  std::string ask(const std::string &text) {
    return beside([&] {
      Wire wire(port);
      wire.send(text);
      return wire.readTo("");
    });
  }
  /// The next event of that name behind those that were read.
  std::string event(Wire &wire, const std::string &name) {
    return beside([&] {
      wire.readTo("event: " + name + "\ndata: ");
      const std::string data = wire.readTo("\n\n");
      return data.substr(0, data.size() - 2);
    });
  }
  std::unique_ptr<Wire> watch() {
    auto wire = std::make_unique<Wire>(port);
    wire->send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
    return wire;
  }

  EventLoop loop;
  Source source;
  std::unique_ptr<WebServer> server = std::make_unique<WebServer>(loop, source);
  int port = 0;
};

std::string statusOf(const std::string &answer) { return answer.substr(9, 3); }

TEST_F(Web, IsOpenToThisComputerAloneAndChangesNothingByGet) {
  start();
  const std::string page = "X-Velto: 1\r\n";
  const struct {
    std::string request;
    const char *status;
  } rows[] = {
      {request("GET /"), "200"},
      {request("HEAD /"), "200"},
      {request("GET /app.js"), "200"},
      {request("GET /", "Host: 127.0.0.1:99\r\n"), "200"},
      {request("GET /", "Host: [::1]:99\r\n"), "200"},
      {request("GET /", "Host: evil.example\r\n"), "421"}, // whose name leads here
      {request("GET /", "Host: localhost.evil.example\r\n"), "421"},
      {request("GET /", "Host: 127.evil.example\r\n"), "421"},
      {request("GET /", "Host: \r\n"), "421"},
      {request("POST /act", "Host: evil.example\r\n" + page, "action=a"), "421"},
      {request("GET /../../etc/passwd"), "404"},
      {request("GET /act?action=a&key=1", page), "404"},
      {request("PUT /act", page, "action=a"), "405"},
      {request("DELETE /", page), "405"},
      {request("POST /", page, "action=a"), "405"},
      {request("POST /act", "", "action=a"), "403"}, // a form of another page
      {request("POST /act", page + "Origin: http://evil.example\r\n", "action=a"), "403"},
      {request("POST /act", page + "Origin: null\r\n", "action=a"), "403"},
      {request("POST /act", page, std::string(size_t{300} * 1024, 'a')), "413"},
  };
  for (const auto &row : rows)
    EXPECT_EQ(statusOf(ask(row.request)), row.status) << row.request.substr(0, 120);
  EXPECT_TRUE(source.acts.empty());

  const std::string answer = ask(
      request("POST /act", page + "Origin: http://localhost\r\n", "action=a&key=1&value=x%3D+y"));
  EXPECT_THAT(answer, EndsWith("{\"done\":true,\"text\":\"said\"}"));
  EXPECT_THAT(source.acts, testing::ElementsAre("a/1/x= y"));
  EXPECT_THAT(answer, HasSubstr("Content-Security-Policy: default-src 'none'"));
}

TEST_F(Web, AsksForItsToken) {
  const std::string token = "a-token-of-some-length";
  start(token);
  const std::string cookie = "Cookie: x=1; velto_" + std::to_string(port) + "=";
  const std::string page = "X-Velto: 1\r\n";
  const struct {
    std::string request;
    const char *status;
  } rows[] = {
      {request("GET /"), "401"},
      {request("GET /metrics"), "401"},
      {request("GET /events"), "401"},
      {request("POST /act", page, "action=a"), "401"},
      {request("GET /", "Authorization: Bearer a-token-of-some-lengtH\r\n"), "401"},
      {request("GET /", "Authorization: Bearer a-token-of-some-length-\r\n"), "401"},
      {request("GET /", "Authorization: Bearer \r\n"), "401"},
      {request("GET /", "Authorization: " + token + "\r\n"), "401"},
      {request("GET /", cookie + "\r\n"), "401"},
      {request("GET /", "Cookie: velto=" + token + "\r\n"), "401"},
      {request("GET /?token=wrong"), "401"},
      {request("POST /act?token=" + token, page, "action=a"), "401"},
      {request("GET /", "Authorization: Bearer " + token + "\r\n"), "200"},
      {request("GET /metrics", "Host: tool-7.fab\r\nAuthorization: Bearer " + token + "\r\n"),
       "200"},
      {request("GET /", cookie + token + "\r\n"), "200"},
      {request("POST /act", cookie + token + "\r\n", "action=a"), "403"},
      {request("POST /act", page + cookie + token + "\r\n", "action=a"), "200"},
  };
  for (const auto &row : rows)
    EXPECT_EQ(statusOf(ask(row.request)), row.status) << row.request;
  EXPECT_EQ(source.acts.size(), 1U);

  const std::string answer = ask(request("GET /?token=" + token));
  EXPECT_EQ(statusOf(answer), "303"); // the token leaves the address line
  EXPECT_THAT(answer, HasSubstr("Location: /\r\n"));
  EXPECT_THAT(answer, HasSubstr("Set-Cookie: velto_" + std::to_string(port) + '=' + token +
                                "; Path=/; HttpOnly; SameSite=Strict\r\n"));
}

TEST(WebOptions, TakesAddressesAndWantsATokenForOthers) {
  const struct {
    const char *word;
    const char *address;
    int port; ///< -1: refused
    bool needsToken;
  } rows[] = {
      {"8080", "127.0.0.1", 8080, false},
      {"0", "127.0.0.1", 0, false},
      {"localhost:1", "localhost", 1, false},
      {"127.9.9.9:1", "127.9.9.9", 1, false},
      {"[::1]:65535", "::1", 65535, false},
      {"0.0.0.0:80", "0.0.0.0", 80, true},
      {"[::]:80", "::", 80, true},
      {"127.evil.example:80", "127.evil.example", 80, true},
      {"65536", "", -1, false},
      {":80", "", -1, false},
      {"host:", "", -1, false},
      {"", "", -1, false},
  };
  for (const auto &row : rows) {
    WebOptions options;
    ASSERT_EQ(takeWebAddress(row.word, options).empty(), row.port >= 0) << row.word;
    if (row.port < 0)
      continue;
    EXPECT_EQ(options.address, row.address);
    EXPECT_EQ(options.port, row.port) << row.word;
    EXPECT_EQ(!webOptionsProblem(options).empty(), row.needsToken) << row.word;
    options.token = "0123456789ab";
    EXPECT_EQ(webOptionsProblem(options), "");
  }
}

TEST_F(Web, TellsTheWholeAndThenWhatChanges) {
  start();
  const auto wire = watch();
  const std::string all = event(*wire, "state");
  EXPECT_THAT(all, StartsWith("{\"program\":\"test\",\"title\":\"T-1\""));
  EXPECT_THAT(all, HasSubstr("{\"key\":\"2\",\"cells\":[\"2\",\"b\"]}"));

  source.now.tables[0].rows[1].cells[1] = "</script>\"\n\xff";
  source.now.counters[0].value = 8;
  EXPECT_EQ(event(*wire, "state"), R"({"counters":[{"name":"FramesIn","value":8,"isGauge":false},)"
                                   R"({"name":"QueuePeak","value":9,"isGauge":true}],)"
                                   R"("changed":[[0,1,["2","</script>\"\n\u00ff"]]]})");

  source.now.tables[0].rows.push_back({"3", {"3", "c"}});
  EXPECT_THAT(event(*wire, "state"), HasSubstr("\"tables\":[{\"title\":\"Things\""));

  server->feed().add({0, "09:00", "in", "S1F1W", "S1F1W\n", "00 01"});
  EXPECT_EQ(event(*wire, "feed"),
            R"({"entries":[{"number":1,"time":"09:00","kind":"in","text":"S1F1W",)"
            R"("sml":"S1F1W\n","hex":"00 01"}],"leftOut":0})");
}

TEST_F(Web, ShowsASampleOfWhatComesFast) {
  WebFeed &feed = server->feed();
  uint64_t taken = 0;
  for (int i = 0; i < 5000; ++i)
    if (feed.takes()) {
      feed.add({});
      ++taken;
    }
  EXPECT_GE(taken, WebFeed::kMostASecond);
  EXPECT_LE(taken, 3 * WebFeed::kMostASecond) << "this took two seconds at most";
  EXPECT_TRUE(feed.takes(true)) << "problems are not crowded out";
  EXPECT_EQ(feed.after(0).leftOut, 5000 - taken);
  EXPECT_EQ(feed.after(taken - 2).entries.size(), 2U);

  for (size_t i = 0; i < 2 * WebFeed::kKept; ++i)
    feed.add({});
  EXPECT_EQ(feed.after(0).entries.size(), WebFeed::kKept);
  EXPECT_EQ(feed.after(0).entries.back().number, feed.last());
}

TEST_F(Web, KeepsABoundedNumberOfBrowsersUpToDate) {
  start();
  std::vector<std::unique_ptr<Wire>> wires;
  for (int i = 0; i < WebServer::kMostWatchers; ++i) {
    wires.push_back(watch());
    ASSERT_THAT(event(*wires.back(), "state"), HasSubstr("T-1")) << i;
  }
  EXPECT_EQ(statusOf(ask(request("GET /events"))), "503");
  EXPECT_EQ(statusOf(ask(request("GET /"))), "200") << "others are still served";
  wires.pop_back();
  std::string status;
  for (int i = 0; i < 100 && status != "200"; ++i) { // until it is noticed
    source.now.counters[0].value++;
    const auto wire = watch();
    status = statusOf(beside([&] { return wire->readTo("\r\n\r\n"); }));
  }
  EXPECT_EQ(status, "200");
}

// Whatever browsers wait for, nobody waits for them, nor they for a loop that does not turn.
TEST_F(Web, EndsWhileBrowsersWait) {
  start();
  Wire acting(port);
  acting.send(request("POST /act", "X-Velto: 1\r\n", "action=never"));
  Wire half(port);
  half.send("GET / HT");
  const auto watching = watch();
  EXPECT_THAT(event(*watching, "state"), HasSubstr("T-1"));
  loop.runUntil([this] { return !source.acts.empty(); }, 5000);
  Wire stuck(port); // the loop does not turn from here on
  stuck.send(request("GET /metrics"));
  server.reset();
  EXPECT_THAT(acting.readTo(""), HasSubstr("no answer came in time"));
  EXPECT_FALSE(loop.runOnce(0) && loop.runOnce(0) && loop.runOnce(0)) << "what was posted is done";
}

TEST_F(Web, ServesNobodyWhereAnotherOneDoes) {
  start();
  WebServer second(loop, source);
  EXPECT_EQ(second.start({.port = port}),
            "cannot serve a page at 127.0.0.1:" + std::to_string(port));
  WebServer third(loop, source);
  EXPECT_EQ(third.start({.address = "203.0.113.1", .port = 0, .token = "0123456789ab"}),
            "cannot serve a page at 203.0.113.1:0");
}

TEST_F(Web, TellsPrometheusItsNumbers) {
  start();
  source.now.title = "T\"\xe9\n";
  const std::string answer = ask(request("GET /metrics"));
  if (statusOf(answer) == "501")
    GTEST_SKIP() << answer;
  EXPECT_THAT(answer, HasSubstr("Content-Type: text/plain; version=0.0.4"));
  const char *const lines[] = {
      "velto_info{program=\"test\",title=\"T\\\"?\\n\"} 1",
      "# TYPE velto_state gauge",
      "velto_state{model=\"Link\",state=\"Down\"} 0",
      "velto_state{model=\"Link\",state=\"Up\"} 1",
      "velto_alarms_set 3",
      "# TYPE velto_link_frames_in_total counter",
      "velto_link_frames_in_total 7",
      "# TYPE velto_link_queue_peak gauge",
      "velto_link_problems_total{problem=\"T3\"} 2",
      "velto_reply_seconds_bucket{by=\"host\",le=\"0.1\"} 4",
      "velto_reply_seconds_bucket{by=\"host\",le=\"1\"} 4",
      "velto_reply_seconds_bucket{by=\"host\",le=\"+Inf\"} 5",
      "velto_reply_seconds_sum{by=\"host\"} 2.5",
      "velto_reply_seconds_count{by=\"host\"} 5",
  };
  for (const char *line : lines)
    EXPECT_THAT(answer, HasSubstr(std::string("\n") + line + '\n'));
}

TEST(ReplyTimes, MeasuresEachDirectionByItself) {
  ReplyTimes times;
  const auto take = [&times](uint8_t function, bool received, uint32_t systemBytes, uint64_t at) {
    CHSecsHeader header;
    header.setStream(1);
    header.functionByte = function;
    header.setWbit(function % 2 == 1);
    header.systemBytes = systemBytes;
    times.take(header, received, at);
  };
  take(1, true, 7, 1000); // both ends use the same system bytes at once
  take(1, false, 7, 1500);
  take(2, false, 7, 2000);
  take(2, true, 7, 3'001'500);
  take(2, true, 7, 4'000'000); // a reply to nothing
  EXPECT_DOUBLE_EQ(times.own().sum, 0.001);
  EXPECT_DOUBLE_EQ(times.partner().sum, 3);
  EXPECT_EQ(times.own().counts[3], 1U) << "1 ms belongs to the class up to it";
  take(1, true, 8, 0);
  times.forgetOpen();
  take(2, false, 8, 10);
  EXPECT_DOUBLE_EQ(times.own().sum, 0.001);
}

} // namespace

} // namespace velto
