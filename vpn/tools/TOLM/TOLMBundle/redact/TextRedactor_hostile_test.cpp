// Texts made to take long: one thing again and again, where each looks at what the one before has looked at.
// They are as long as makes that take minutes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpn/tools/TOLM/TOLMBundle/redact/RedactText_test.h"

namespace halvo {
namespace {

constexpr std::size_t kLong = 400000;

std::string repeated(const std::string& front, const std::string& again) {
  std::string text = front;
  while (text.size() < kLong) {
    text += again;
  }
  return text;
}

TEST(RedactHostileTest, WhatComesAgainAndAgainIsLookedAtOnce) {
  const std::string key = "-----BEGIN RSA PRIVATE KEY-----\nx: ";
  for (const auto& [front, again] :
       std::vector<std::pair<std::string, std::string>>{{key, "a/"},
                                                        {key, "ab=cd/"},
                                                        {key, "/usr/share/doc/packages/zlib/"},
                                                        {"", "cookie: a "},
                                                        {"", "\"cookie\": [a "},
                                                        {"", "x://a:"},
                                                        {"", "xoxb-"},
                                                        {"", "x." + std::string(2000, '-') + "a.ovpn "},
                                                        {"", "\\\\n"},
                                                        {"", "\\\\a"}}) {
    const std::string text = repeated(front, again);
    EXPECT_TRUE(text == test::redacted(text)) << front << again;
  }
}

// Looked at together they reached further than is kept in sight.
TEST(RedactHostileTest, WhereALongLineIsCutMakesNoDifference) {
  const std::string front(100, 'x');
  const std::string behind = "\n" + std::string(9000, 'z') + "\n";
  for (const std::string& line :
       {"password \"" + std::string(4090, 'A') + "\" \"" + std::string(4094, 'B') + "\"",
        "password \"" + std::string(2040, 'A') + "\" \"" + std::string(4094, 'B') + "\"",
        "127.0.1.1 nb7falcon" + std::string(9000, ' ') + "(x)",
        "127.0.1.1 nb7falcon" + std::string(400, ' ') + "\nnb7falcon"}) {
    const std::string text = front + "\n" + line + behind;
    const std::string whole = test::redacted(text);
    EXPECT_EQ(std::string::npos, whole.find("BBB"));
    EXPECT_TRUE(whole == test::redacted(whole)) << whole.substr(0, 200);
    for (std::size_t seen = 8100; seen < 8300; seen += 8) {
      EXPECT_TRUE(whole == test::redactedInPieces(text, front.size() + 1 + seen))
          << line.substr(0, 30) << seen;
    }
  }
}

// Many keys and quotes in one line, each of which may end the text that a value stands in.
TEST(RedactHostileTest, ValuesAmongManyQuotesAreLookedAtOnce) {
  for (const std::string again : {R"(jwt={"",)", R"(jwt={"x)", R"(jwt={'',)", R"(jwt={\",)",
                                  R"(jwt=a",\\\",)", R"({"m":"jwt=a","x":1},)"}) {
    const std::string text = repeated("", again);
    EXPECT_TRUE(text == test::redacted(text)) << again;
  }
}

}  // namespace
}  // namespace halvo
