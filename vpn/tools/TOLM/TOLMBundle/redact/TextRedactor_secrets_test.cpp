// Secrets that look like something else at first sight, and what looks like a secret: nothing may be lost
// behind what never ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vpn/tools/TOLM/TOLMBundle/redact/RedactText_test.h"

namespace halvo {
namespace {

using test::expectRows;
using test::expectStays;
using test::redacted;
using ::testing::HasSubstr;
using ::testing::Not;

std::string logLines(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += "agentd: event " + std::to_string(i) + " at /usr/lib/systemd/systemd-networkd, state: up\n";
  }
  return log;
}

// "<password>" of a command's usage was taken for an element, and all up to the next '<' for its secret:
// whole logs were gone.
TEST(RedactElementTest, APlaceholderIsNoElement) {
  const std::string log = logLines(300);
  for (const std::string front :
       {"usage: vpn --user <user> --password <password>\n", "Enter <secret> here\n",
        "std::vector<Token> v;\n", "keyStorePassword=<keystore-password>\n", "curl -u <user>:<password> x\n",
        "x <token> and <b>\n", "login <username> failed for <hostname>\n", "set <ssid> name <serial> x\n",
        "<password>\n", "<key>Password</key>\n<string>\n"}) {
    EXPECT_EQ(front + log, redacted(front + log)) << front;
  }
}

TEST(RedactElementTest, AnElementGoesUpToItsOwnEnd) {
  expectRows({
      {"<password>a<!-- b -->c</password> x", "<password>REDACTED</password> x"},
      {"<ns:Password a=\"b\">a b</ns:Password>", "<ns:Password a=\"b\">REDACTED</ns:Password>"},
      {"{\"x\": \"<password>hunter2<\\/password>\"}", "{\"x\": \"<password>REDACTED<\\/password>\"}"},
      {"<password>\n  hunter2\n</password>\n", "<password>\n  REDACTED\n</password>\n"},
      {"<key>Password</key>\n<data>\n\tUzNjcmV0QUE5\n\t</data>\n",
       "<key>Password</key>\n<data>\n\tREDACTED\n\t</data>\n"},
      {"<entry key=\"password\">a b</entry>", "<entry key=\"password\">REDACTED</entry>"},
      {"<name>password</name><value>a b</value>", "<name>password</name><value>REDACTED</value>"},
      {"<password>hunter2", "<password>REDACTED"},
      {"<password>hunter2\nnext line\n", "<password>REDACTED\nnext line\n"},
      {"<password>" + std::string(9000, 'q') + "</password> x", "<password>REDACTED</password> x"},
      {"<password>" + std::string(9000, 'q') + "\nnext", "<password>REDACTED\nnext"},
  });
  expectStays({"<password><value/></password>", "<token></token>", "a<token>b</other>"});
}

constexpr char kLine[] = "MIIEpAIBAAKCAQEA1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL\n";

std::string keyLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += kLine;
  }
  return lines;
}

const std::string kFirstLine = "-----BEGIN PRIVATE KEY-----\n";
const std::string kLastLine = "-----END PRIVATE KEY-----\n";

// A key whose end is missing took the rest of the file along.
TEST(RedactPemTest, ACutKeyEndsWithItsLastLine) {
  const std::string log = logLines(600);
  EXPECT_TRUE(kFirstLine + "REDACTED\n" + log == redacted(kFirstLine + keyLines(20) + log));
  EXPECT_TRUE(kFirstLine + "REDACTED\n" + log == redacted(kFirstLine + keyLines(20) + "MIIE==\n" + log));
  EXPECT_TRUE(kFirstLine + log == redacted(kFirstLine + log));
  EXPECT_TRUE(kFirstLine + "Done\n" + log == redacted(kFirstLine + "Done\n" + log));
  EXPECT_TRUE(kFirstLine + "error: none\nx: y\n\n" + log ==
              redacted(kFirstLine + "error: none\nx: y\n\n" + log));
  EXPECT_TRUE(kFirstLine + "REDACTED\n" + kFirstLine + "REDACTED\n" + kLastLine + log ==
              redacted(kFirstLine + keyLines(3) + kFirstLine + keyLines(20) + kLastLine + log));
  EXPECT_TRUE("KEY=-----BEGIN PRIVATE KEY----- REDACTED then it failed\n" + log ==
              redacted("KEY=-----BEGIN PRIVATE KEY----- " + std::string(kLine).substr(0, 64) +
                       " then it failed\n" + log));
}

TEST(RedactPemTest, AKeyGoesWhateverStandsBetweenItsLines) {
  const std::string body(kLine, sizeof(kLine) - 2);
  const std::string begin = "-----BEGIN PRIVATE KEY-----";
  const std::string end = "-----END PRIVATE KEY-----";
  for (const std::string gap : {"\n", "\r\n", "\r", "\\n", "\\r\\n", "\\\\n", "\\\\\\\\n", " ", "\t",
                                "\n    ", "\n#", "\\\n", "#012"}) {
    const std::string result =
        redacted("x " + begin + gap + body + gap + body + gap + "MIIE==" + gap + end + "\ny");
    EXPECT_THAT(result, Not(HasSubstr("MIIE"))) << gap;
    EXPECT_THAT(result, HasSubstr(end + "\ny")) << gap;
    EXPECT_EQ(result, redacted(result));
  }
  const std::string many = kFirstLine + keyLines(700) + kLastLine + "next\n";
  const std::string once = redacted(many);
  EXPECT_THAT(once, Not(HasSubstr("MIIE")));
  EXPECT_TRUE(once == redacted(once));
  std::string wide;
  while (wide.size() < 20000) {
    wide += body;
  }
  EXPECT_EQ(kFirstLine + "REDACTED\n" + kLastLine, redacted(kFirstLine + wide + "\n" + kLastLine));
}

TEST(RedactPemTest, AKeyInAUrlOrAFormGoes) {
  expectRows({
      {"k=-----BEGIN%20PRIVATE%20KEY-----%0AMIIE/pAIBAAKCAQEA12/345%2B%0AMIIE%3D%3D%0A-----END%20PRIVATE%20"
       "KEY-----%0A&x=1",
       "k=-----BEGIN%20PRIVATE%20KEY-----%0AREDACTED%0A-----END%20PRIVATE%20KEY-----%0A&x=1"},
      {"k=-----BEGIN+PRIVATE+KEY-----%0D%0A%2FMIIEpAIBAAKCAQEA12%2F345%0D%0A-----END+PRIVATE+KEY-----&x=1",
       "k=-----BEGIN+PRIVATE+KEY-----%0D%0AREDACTED%0D%0A-----END+PRIVATE+KEY-----&x=1"},
      {"k=-----BEGIN%2520PRIVATE%2520KEY-----%250AMIIEpAIBAAKCAQEA/"
       "12345%250A-----END%2520PRIVATE%2520KEY-----",
       "k=-----BEGIN%2520PRIVATE%2520KEY-----%250AREDACTED%250A-----END%2520PRIVATE%2520KEY-----"},
      {"k=-----BEGIN%20PRIVATE%20KEY-----%0AMIIEpAIBAAKCAQEA12345 was cut",
       "k=-----BEGIN%20PRIVATE%20KEY-----%0AREDACTED was cut"},
  });
  expectStays({"k=-----BEGIN+PUBLIC+KEY-----%0AMIIEpAIBAAKCAQEA/12345", "-----BEGIN+of+a+list-----%0Aabc"});
}

}  // namespace
}  // namespace halvo
