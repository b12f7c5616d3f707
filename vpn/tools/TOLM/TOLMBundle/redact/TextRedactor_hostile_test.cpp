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
  for (const auto& [front, again] : std::vector<std::pair<std::string, std::string>>{
           {key, "a/"}, {key, "ab=cd/"}, {key, "/usr/share/doc/packages/zlib/"}}) {
    const std::string text = repeated(front, again);
    EXPECT_TRUE(text == test::redacted(text)) << front << again;
  }
}

}  // namespace
}  // namespace halvo
