// Secrets, other forms of text, and what holds for all texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vpn/tools/TOLM/TOLMBundle/redact/RedactText_test.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/TextRedactor.h"

namespace halvo {
namespace {

using test::expectStays;
using test::redacted;
using test::redactedInPieces;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

TEST(RedactSecretTest, ValuesBehindTheUsualNamesGo) {
  EXPECT_EQ("password=REDACTED", redacted("password=hunter2"));
  EXPECT_EQ("a db_password = REDACTED x", redacted("a db_password = hunter2 x"));
  EXPECT_EQ("Passphrase: REDACTED", redacted("Passphrase: correct horse battery"));
  EXPECT_EQ("{\"api_key\":\"REDACTED\",\"n\":1}", redacted("{\"api_key\":\"a-b.c\",\"n\":1}"));
  EXPECT_EQ("{'token': 'REDACTED', 'n': 1}", redacted("{'token': 'it\\'s', 'n': 1}"));
  EXPECT_EQ("{\\\"secret\\\":\\\"REDACTED\\\"}", redacted("{\\\"secret\\\":\\\"hunter2\\\"}"));
  EXPECT_EQ("<password>REDACTED</password>", redacted("<password>a&amp;b c</password>"));
  EXPECT_EQ("<a:Password type=\"x\">REDACTED</a:Password>",
            redacted("<a:Password type=\"x\">hunter2</a:Password>"));
  EXPECT_EQ("<Password type=\"x\">REDACTED</Password>", redacted("<Password type=\"x\">hunter2</Password>"));
  EXPECT_EQ("<add key=\"x\" password=\"REDACTED\"/>", redacted("<add key=\"x\" password=\"hunter2\"/>"));
  EXPECT_EQ("<p name=\"password\" value=\"REDACTED\"/>",
            redacted("<p name=\"password\" value=\"hunter2\"/>"));
  EXPECT_EQ("<key>Password</key>\n\t<string>REDACTED</string>",
            redacted("<key>Password</key>\n\t<string>hunter2</string>"));
  EXPECT_EQ("run --password REDACTED --x", redacted("run --password hunter2 --x"));
  EXPECT_EQ("get /?token=REDACTED&x=1", redacted("get /?token=abc&x=1"));
  EXPECT_EQ("cfg[\"secret\"] = \"REDACTED\"", redacted("cfg[\"secret\"] = \"hunter2\""));
}

// Short texts lie in a string itself, behind whose end anything may stand: the sanitizer sees a look there.
TEST(RedactSecretTest, ATextThatEndsWithinAKeyStaysAsItIs) {
  for (const std::string whole :
       {"<config><entry><password type", "<plist><dict><key>Password</key", "<config><entry><password ",
        "<plist><dict><key>Password</key>\n\t ", "{\"settings\": {\"password\"",
        "cfg[\"settings\"][\"secret\"", "run --with-some-options --password",
        "<p class=\"setting\" name=\"password\" value"}) {
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      EXPECT_EQ(whole.substr(0, length), redacted(whole.substr(0, length)));
    }
  }
}

TEST(RedactSecretTest, KeysOfWirelessNetworksAndTunnelsGo) {
  EXPECT_EQ("psk=\"REDACTED\"", redacted("psk=\"correct horse\""));
  EXPECT_EQ("wpa_passphrase=REDACTED", redacted("wpa_passphrase=hunter22"));
  EXPECT_EQ("802-11-wireless-security.psk: REDACTED", redacted("802-11-wireless-security.psk: hunter22"));
  EXPECT_EQ("PrivateKey = REDACTED", redacted("PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="));
  EXPECT_EQ("PresharedKey=REDACTED", redacted("PresharedKey=yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="));
  EXPECT_EQ("Pre-Shared Key: REDACTED", redacted("Pre-Shared Key: hunter2"));
  EXPECT_EQ("PrivateKey = REDACTED", redacted("PrivateKey = /AnzTF+lXXJte14tji3zlMNq/hd2rYUIgJBgB3fBmk0="));
  EXPECT_EQ("PrivateKey = /opt/keys/key=", redacted("PrivateKey = /opt/keys/key="));
}

TEST(RedactSecretTest, HeadersAndCookiesGo) {
  EXPECT_EQ("Authorization: Bearer REDACTED", redacted("Authorization: Bearer abc.def-123~x"));
  EXPECT_EQ("Authorization: Basic REDACTED", redacted("Authorization: Basic amFuZTpodW50ZXIy"));
  EXPECT_EQ("Cookie: REDACTED\nnext", redacted("Cookie: a=b; c=d\nnext"));
  EXPECT_EQ("Set-Cookie: REDACTED", redacted("Set-Cookie: id=1234; Path=/; Secure"));
  EXPECT_EQ("curl -H 'Cookie: REDACTED' x", redacted("curl -H 'Cookie: a=b; c=d' x"));
  EXPECT_EQ("sent Bearer REDACTED now", redacted("sent Bearer abcdef0123456789 now"));
}

TEST(RedactSecretTest, TokensThatTellThemselvesGo) {
  EXPECT_EQ(
      "got REDACTED.",
      redacted("got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N.").substr(0, 13));
  EXPECT_EQ("jane:REDACTED:19000:",
            "jane:" + redacted("x:$6$abcdefgh$0123456789abcdefghijk/.:19000:").substr(2));
  const std::string address = redacted("x $6$host81.2.69.142}");
  EXPECT_EQ(address, redacted(address));
}

constexpr char kBody[] =
    "MIIEpAIBAAKCAQEA1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL\nMIIEpAIBAAKCAQEA1234567890ab==\n";

TEST(RedactSecretTest, PrivateKeysInPemGo) {
  EXPECT_EQ("a\n-----BEGIN RSA PRIVATE KEY-----\nREDACTED\n-----END RSA PRIVATE KEY-----\nb\n",
            redacted("a\n-----BEGIN RSA PRIVATE KEY-----\n" + std::string(kBody) +
                     "-----END RSA PRIVATE KEY-----\nb\n"));
  EXPECT_EQ("-----BEGIN RSA PRIVATE KEY-----\nREDACTED\n-----END RSA PRIVATE KEY-----\n",
            redacted("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,AB\n\n" +
                     std::string(kBody) + "-----END RSA PRIVATE KEY-----\n"));
  EXPECT_EQ(
      "\"k\": \"-----BEGIN PRIVATE KEY-----\\nREDACTED\\n-----END PRIVATE KEY-----\\n\"",
      redacted("\"k\": \"-----BEGIN PRIVATE KEY-----\\nMIIEpAIBAAKCAQEA1234567890abcdef\\nMIIE==\\n-----END "
               "PRIVATE KEY-----\\n\""));
}

TEST(RedactSecretTest, APrivateKeyInTheLinesOfALogGoes) {
  const std::string result = redacted(
      "Mar 15 10:42:07 h p[1]: -----BEGIN PRIVATE KEY-----\nMar 15 10:42:07 h p[1]: "
      "MIIEpAIBAAKCAQEA1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL\nMar 15 10:42:07 h p[1]: -----END "
      "PRIVATE KEY-----\n");
  EXPECT_THAT(result, Not(HasSubstr("MIIE")));
  EXPECT_THAT(result, HasSubstr("p[1]: REDACTED\n"));
}

TEST(RedactSecretTest, CertificatesGoUnlessKeptAndPublicKeysStay) {
  const std::string certificate =
      "-----BEGIN CERTIFICATE-----\n" + std::string(kBody) + "-----END CERTIFICATE-----\n";
  EXPECT_THAT(redacted(certificate), Not(HasSubstr("MIIE")));
  RedactKeep keep;
  keep.keep(RedactKind::kCertificate);
  EXPECT_EQ(certificate, redacted(certificate, keep));
  const std::string open = "-----BEGIN PUBLIC KEY-----\n" + std::string(kBody) + "-----END PUBLIC KEY-----\n";
  EXPECT_EQ(open, redacted(open));
}

// Each with what looks like it and stays.
TEST(RedactSecretTest, ValuesBehindNamesThatAreNotSecretsAloneGoWhereTheyLookLikeOne) {
  test::expectRows({
      {"cert-pass=hunter", "cert-pass=REDACTED"},
      {"vpn-pass: correct horse", "vpn-pass: REDACTED"},
      {"<proxy-pass>hunter</proxy-pass>", "<proxy-pass>REDACTED</proxy-pass>"},
      {"{\"admin_pass\": \"hunter\"}", "{\"admin_pass\": \"REDACTED\"}"},
      {"smtp.pass=hunter", "smtp.pass=REDACTED"},
      {"adminPass = hunter", "adminPass = REDACTED"},
      {"keypass=hunter storepass=hunter2", "keypass=REDACTED storepass=REDACTED"},
      {"x --cert-pass hunter y", "x --cert-pass REDACTED y"},
      {"mysql_pwd=hunter", "mysql_pwd=REDACTED"},
      {"MYSQL_PWD=\"a b\"", "MYSQL_PWD=\"REDACTED\""},
      {"oldpwd=hunter", "oldpwd=REDACTED"},
      {"passkey=271828", "passkey=REDACTED"},
      {"pin=4711", "pin=REDACTED"},
      {"PIN: 47ab11", "PIN: REDACTED"},
      {"sim-pin=47ab11", "sim-pin=REDACTED"},
      {"puk=12345678", "puk=REDACTED"},
      {"otp=8F3K2Q", "otp=REDACTED"},
      {"totp: 271828", "totp: REDACTED"},
      {"\"otp\": \"abc-271-828\",", "\"otp\": \"REDACTED\","},
      {"mfa_code=271828", "mfa_code=REDACTED"},
      {"Verification code: 271828", "Verification code: REDACTED"},
      {"x --otp 271828 y", "x --otp REDACTED y"},
      {"jwt=abcdef12.x-y_z", "jwt=REDACTED"},
      {"bearer=\"abcdef12\"", "bearer=\"REDACTED\""},
      {"webvpn_cookie=1234@5678@AB@CD", "webvpn_cookie=REDACTED"},
      {"vpn-cookie: hunter", "vpn-cookie: REDACTED"},
      {"portal_cookie=abcdef12; x", "portal_cookie=REDACTED; x"},
  });
  expectStays({"cert-pass-flags=4",
               "PWD=/opt/x",
               "PWD=\"/opt/x\"",
               "OLDPWD='/opt/x'",
               "PWD=C:\\x",
               "pass 3 of 4",
               "tests: 12 pass",
               "bypass=true",
               "no_bypass=list",
               "compass: north",
               "encompass=all",
               "passed=12",
               "multi-pass=fast",
               "first_pass: slow",
               "render_pass=2",
               "x_pass=2",
               "proxy_pass: http://127.0.0.1:80",
               "numPass=many",
               "dkim=pass",
               "pin: 4 (gpio)",
               "pin=12",
               "pin: GPIO17",
               "pin=PA12",
               "pin: 0x1f00",
               "otp: device 5a0f1 found",
               "otp: rev2b0 loaded",
               "otp: locked",
               "puk: 10",
               "sim-pin (3), sim-puk (10)",
               "mfa_code=ok",
               "error code: 271828",
               "jwt: malformed",
               "jwt=RS256",
               "bearer: connected",
               "bearer=/org/freedesktop/ModemManager1/Bearer/0",
               "bearer: \"/org/freedesktop/ModemManager1/Bearer/10\"",
               "dhcp_cookie=63:82:53:63",
               "tcp_cookie: 0x12345678",
               "net.ipv4.tcp_syncookies=1",
               "syn_cookie: enabled"});
}

TEST(RedactSecretTest, WhatSaysNothingOfASecretStays) {
  for (const std::string text :
       {"password: none", "passwd:         files systemd", "password required", "token=null",
        "Password: ", "password=", "NOPASSWD: ALL", "password=****", "PWD=/usr/lib", "key=value", "monkey: x",
        "tokens: 3", "\"secret\": {\"a\": 1}", "password_file=/etc/x"}) {
    EXPECT_EQ(text, redacted(text));
  }
}

// Behind "token: " all up to the next '\n' went, whole files of old texts and what bars of progress are
// written over.
TEST(RedactSecretTest, ACarriageReturnAloneEndsALineToo) {
  test::expectRows({
      {"token: abc\r 10% done...\r error 28\n", "token: REDACTED\r 10% done...\r error 28\n"},
      {"Cookie: a=b; c=d\rHost: x\rdone", "Cookie: REDACTED\rHost: x\rdone"},
      {"password: correct horse\r\rnext\r\n", "password: REDACTED\r\rnext\r\n"},
      {"Passphrase: it is\r\nnext\rmore\r", "Passphrase: REDACTED\r\nnext\rmore\r"},
      {"secret=\"open\rnext line\r", "secret=\"REDACTED\rnext line\r"},
      {"search acme\rnameserver 127.0.0.1\r", "search {H}\rnameserver 127.0.0.1\r"},
      {"x\rremote vpn-7 1194 udp\ry", "x\rremote {H} 1194 udp\ry"},
      {"x\rMar 15 10:42:07 mbp7 p[1]: up\ry", "x\rMar 15 10:42:07 {H} p[1]: up\ry"},
      {"ssid: Home Net\rsignal: 70", "ssid: {W}\rsignal: 70"},
      {"a\rjdoe:x:1000:1000:Jane Doe,,,:/:/bin/sh\rb", "a\r{U}:x:1000:1000:{U},,,:/:/bin/sh\rb"},
      {"-----BEGIN PRIVATE KEY-----\rMIIEpAIBAAKCAQEA1234567890\r-----END PRIVATE KEY-----\rnext",
       "-----BEGIN PRIVATE KEY-----\rREDACTED\r-----END PRIVATE KEY-----\rnext"},
      {"curl x\rrun --user jdoe7 --group a:b", "curl x\rrun --user {U} --group a:b"},
  });
  std::string old;
  for (int i = 0; i < 3000; ++i) {
    old += "a line of an old text\r";
  }
  EXPECT_TRUE("token: REDACTED\r" + old == redacted("token: abc\r" + old));
  EXPECT_TRUE("token: REDACTED\r" + old == redacted("token: " + std::string(9000, 'q') + "\r" + old));
}

TEST(RedactSecretTest, ASecretIsFoundAgainWithoutItsName) {
  EXPECT_THAT(redacted("password=hunter2hunter\nlogin with hunter2hunter failed"),
              HasSubstr("login with REDACTED failed"));
}

TEST(RedactSecretTest, ASecretLongerThanAnyWindowGoesWhole) {
  const std::string secret(300000, 'q');
  EXPECT_EQ("password=REDACTED next", redacted("password=" + secret + " next"));
  EXPECT_EQ("password=\"REDACTED\" next", redacted("password=\"" + secret + "\" next"));
  EXPECT_EQ("password=REDACTED", redacted("password=" + secret));
}

TEST(RedactFormTest, PercentSignsDontHideANameOrASecret) {
  EXPECT_THAT(redacted("jane%40acme.de"), MatchesRegex("user-.{10}%40host-.{10}\\.example"));
  EXPECT_THAT(redacted("%2Fhome%2Fjane%2Fx"), MatchesRegex("%2Fhome%2Fuser-.{10}%2Fx"));
  EXPECT_THAT(redacted("password%3Dhunter2"), testing::StrEq("password%3DREDACTED"));
  EXPECT_THAT(redacted("2a02%3A8071%3A%3A17"), testing::StartsWith("3fff%3A"));
  EXPECT_EQ("100%25 a%20b %zz", redacted("100%25 a%20b %zz"));
}

TEST(RedactFormTest, Base64DoesntHideANameOrASecret) {
  EXPECT_THAT(redacted("amFuZS5kb2VAYWNtZS5kZQ=="), Not(HasSubstr("amFuZS5kb2")));
  EXPECT_THAT(redacted("x amFuZS5kb2VAYWNtZS5kZQ== y"), MatchesRegex("x dXNlci[A-Za-z0-9+/]+=* y"));
  EXPECT_EQ("Zm9vIGJhciBiYXogcXV4", redacted("Zm9vIGJhciBiYXogcXV4")) << "foo bar baz qux";
}

TEST(RedactFormTest, BytesWhoseBase64OnlyLooksLikeATextStay) {
  // Six of the bytes are "sn=" and three that could be a serial number.
  test::expectStays({"x=00000000-5efd-8816-86b9-c24982c34bad", "id=00000000-d06a-8826-8fc4-c046d4c5802c"});
  EXPECT_THAT(redacted("bmFtZSBvZiDDvCwgdXNlcj1qb2FjaGltNywgeA=="), Not(HasSubstr("1qb2FjaGltNy")))
      << "name of \u00fc, user=joachim7, x";
}

const char* const kMixedText =
    "Mar 15 10:42:07 janes-mbp sshd[1]: Accepted password for jane from 81.2.69.142 port 1\n"
    "user=jane host=vpn.acme.de mac=00:1b:21:3a:4f:99 fe80::21b:21ff:fe3a:4f99 2a02:8071::17\n"
    "{\"password\":\"hunter2\", \"email\":\"jane.doe@acme.de\"} jane%40acme.de amFuZS5kb2VAYWNtZS5kZQ==\n"
    "-----BEGIN PRIVATE KEY-----\nMIIEpAIBAAKCAQEA1234567890abcdefghijkl\n-----END PRIVATE KEY-----\n"
    "Cookie: a=b\nSerial Number: PF2ABC99 4c4c4544-0042-3510-8052-b4c04f4d3232 142.69.2.81.in-addr.arpa\n"
    "https://jane:pw1234567@intranet/x ssid=\"Home Net\" /home/jane/x uid=1000(jane) 10.0.0.0/8 version "
    "5.1.2.42\n";

TEST(RedactTextTest, RedactingTwiceChangesNothing) {
  const std::string once = redacted(kMixedText);
  EXPECT_NE(kMixedText, once);
  EXPECT_EQ(once, redacted(once));
}

TEST(RedactTextTest, WhereATextIsCutMakesNoDifference) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += kMixedText;
  }
  const std::string whole = redacted(text);
  for (const std::size_t piece : {1U, 7U, 4096U, 9999U, 131072U}) {
    EXPECT_TRUE(whole == redactedInPieces(text, piece)) << piece;
  }
}

TEST(RedactTextTest, TheSameValueGetsTheSameStandInEverywhere) {
  const std::string result = redacted("/home/jane a\n10.1.2.3 vpn.acme.de\n" + std::string(300000, '\n') +
                                      "/home/jane a\n10.1.2.3 vpn.acme.de\n");
  const std::string line = result.substr(0, result.find("\n\n") + 1);
  EXPECT_THAT(result, EndsWith("\n" + line));
}

TEST(RedactTextTest, CapitalsBeyondAsciiGetTheSameStandIn) {
  const std::string result = redacted("user=jörgmüller\nJÖRGMÜLLER\nuser=Иванов\nиванов ИВАНОВ\n");
  EXPECT_EQ("user={U}\n{U}\nuser={U}\n{U} {U}\n", test::labelled(result));
  const std::string first = result.substr(5, 15);
  const std::string second = result.substr(42, 15);
  EXPECT_EQ("user=" + first + "\n" + first + "\nuser=" + second + "\n" + second + " " + second + "\n",
            result);
}

TEST(RedactTextTest, BytesThatAreNothingStayAsTheyAre) {
  std::string text;
  for (int i = 0; i < 256; ++i) {
    text += static_cast<char>(i);
    text += " \r\n\t";
  }
  EXPECT_EQ(text, redacted(text));
}

TEST(RedactTextTest, AnEmptyTextStaysEmpty) {
  EXPECT_EQ("", redacted(""));
}

// Texts made of the signs that finders go by: none may crash, hang or change on a second pass.
TEST(RedactTextTest, RandomTextsAreRedactedOnceAndForAll) {
  const std::vector<std::string> parts = {"10.1.2.3",
                                          "81.2.69.142",
                                          ":",
                                          "::",
                                          "2a02:8071::1",
                                          "fe80::21b:21ff:fe3a:4f99",
                                          "00:1b:21:3a:4f:99",
                                          "@",
                                          "acme.de",
                                          "jane",
                                          "/home/",
                                          "password",
                                          "=",
                                          "\"",
                                          "'",
                                          " ",
                                          "\n",
                                          "\\",
                                          "%40",
                                          "%",
                                          "-----BEGIN PRIVATE KEY-----",
                                          "-----END PRIVATE KEY-----",
                                          "Cookie",
                                          "user",
                                          "host",
                                          "serial",
                                          "PF2ABC99",
                                          "{",
                                          "}",
                                          ",",
                                          ";",
                                          "<",
                                          ">",
                                          "/",
                                          "https://",
                                          "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.x",
                                          "amFuZS5kb2VAYWNtZS5kZQ==",
                                          ".",
                                          "-",
                                          "_",
                                          "1",
                                          "a",
                                          "ssid",
                                          "uid=1000(",
                                          ")",
                                          "Mar 15 10:42:07 mbp p[1]: ",
                                          "for user ",
                                          "Bearer ",
                                          "version ",
                                          "in-addr.arpa",
                                          "$6$",
                                          "+"};
  test::expectDrawnTextsRedactedOnceAndForAll(parts, 20260315, 3000, 23);
}

TEST(RedactTextTest, RandomLinesAreRedactedOnceAndForAll) {
  const std::vector<std::string> parts = {"\n",          "\r",
                                          "\r\n",        "token: ",
                                          "abc def12",   "Cookie: ",
                                          "a=b; c=d",    "pin: ",
                                          "47ab11",      "otp=",
                                          "jwt=",        "x-pass=",
                                          "/home/",      "jane.doe",
                                          " ",           "\"",
                                          "remote ",     "vpn-7",
                                          " 1194",       "search ",
                                          "acme",        "ssid: ",
                                          "Home Net",    "10.1.2.3",
                                          "nameserver ", "password: ",
                                          "hunter2",     "x cookie=",
                                          "иванов",      "ИВАНОВ",
                                          "user=",       "JÖRG",
                                          "jörg",        "host=",
                                          "gw7.de",      "12",
                                          "~",           "Mar 15 10:42:07 mbp7 p[1]: "};
  test::expectDrawnTextsRedactedOnceAndForAll(parts, 20260316, 3000, 17);
}

}  // namespace
}  // namespace halvo
