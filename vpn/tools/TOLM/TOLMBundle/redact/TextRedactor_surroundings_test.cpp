// What stands around addresses and names, and what only looks like them: tables of texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vpn/tools/TOLM/TOLMBundle/redact/RedactText_test.h"

namespace halvo {
namespace {

using test::expectStays;
using test::redacted;
using test::redactedInPieces;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr char kUser[] = "user=jdoe7\n";

// Nothing of `value` may be left of `text`, wherever it is cut, and what is redacted stays so.
void expectGone(const std::string& text, const std::string& value) {
  const std::string result = redacted(text);
  EXPECT_THAT(result, Not(HasSubstr(value))) << text;
  EXPECT_EQ(result, redactedInPieces(text, 1)) << text;
  EXPECT_EQ(result, redacted(result)) << text;
}

// What stands around values in real texts; %s is the value.
const std::vector<std::string>& surroundings() {
  static const std::vector<std::string> list = {
      "\u201e%s\u201c",                            // quotation marks
      "\u00ab%s\u00bb",                            //
      "%s\u2026",                                  // an ellipsis
      "\u2192%s\u2190",                            // arrows
      "\u251c\u2500%s\u2524",                      // a tree's lines
      "\u00a0%s\u00a0",                            // blanks that don't break
      "\ufeff%s",                                  // the mark in front of a text
      "\u8fde\u63a5%s\u7684",                      // words of another script
      "\u0441%s\u0434",                            //
      "\x84%s\x93",                                // quotation marks of an older set
      "\x1b[35m%s\x1b[0m",                         // colours
      "\x1b[1;31m%s\x1b[K",                        //
      "\x1b[K%s\x1b[m",                            //
      "#033[35m%s#033[0m",                         // as a syslog keeps them
      "\\033[35m%s\\033[0m",                       //
      "\\u001b[35m%s\\u001b[0m",                   //
      "\\x1b[35m%s\\x1b[0m",                       //
      "^[[35m%s^[[0m",                             //
      "[35m%s[0m",                                 //
      "{\"m\":\"peer\\n%s\\n\"}",                  // escapes
      "{\"m\":\"peer\\t%s\\tup\"}",                //
      "{\"m\":\"peer\\r\\n%s\\r\\n\"}",            //
      "{\"m\":\"\\\"%s\\\"\"}",                    //
      "{\"m\":\"{\\\"m\\\":\\\"a\\\\n%s\\\"}\"}",  // escapes in escapes
      "m=\\x0a%s\\x0a",                            //
      "m=\\u000a%s\\u000a",                        //
      "m=\\012%s\\012"};
  return list;
}

std::string in(const std::string& surrounding, const std::string& value) {
  std::string text = surrounding;
  return text.replace(text.find("%s"), 2, value);
}

class SurroundedTest : public testing::TestWithParam<std::string> {};

TEST_P(SurroundedTest, AnAddressIsFound) {
  for (const std::string value : {"84.17.52.3", "10.64.3.9"}) {
    expectGone(in(GetParam(), value), value);
  }
  expectGone(in(GetParam(), "2a01:4f8:c17::2"), "2a01:");
  expectGone(in(GetParam(), "dead:4f8:c17:1:2:3:4:5") + in(GetParam(), "fd12:3456:789a:1::5"), "fd12");
}

TEST_P(SurroundedTest, AHardwareAddressIsFound) {
  expectGone(in(GetParam(), "3c:52:82:aa:bb:cc"), "3c:52");
  expectGone(in(GetParam(), "bc-52-82-aa-bb-cc"), "bc-52");
}

TEST_P(SurroundedTest, AnIdIsFound) {
  expectGone(in(GetParam(), "4c4c4544-0042-3510-8052-b4c04f4d3232"), "4c4c4544");
}

TEST_P(SurroundedTest, AnEmailAddressIsFound) {
  expectGone(in(GetParam(), "jane@acme-corp.de"), "jane");
  expectGone(in(GetParam(), "jane@acme-corp.de"), "acme");
}

TEST_P(SurroundedTest, AHostHasTheStandInThatItHasElsewhere) {
  const std::string text = in(GetParam(), "vpn7.acme-corp.de");
  const std::string elsewhere = redacted("vpn7.acme-corp.de");
  expectGone(text, "acme");
  EXPECT_EQ(in(GetParam(), elsewhere), redacted(text));
}

TEST_P(SurroundedTest, AKnownNameIsFoundAndNothingElseTouched) {
  const std::string result = redacted(kUser + in(GetParam(), "jdoe7"));
  const std::string standIn = redacted(kUser).substr(5, 15);
  EXPECT_EQ("user=" + standIn + "\n" + in(GetParam(), standIn), result);
}

TEST_P(SurroundedTest, ATokenIsFound) {
  const std::string token =
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJqYW5lIn0.dBjftJeZ4CVPmB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  EXPECT_EQ(in(GetParam(), "REDACTED"), redacted(in(GetParam(), token)));
}

TEST_P(SurroundedTest, AKeyGivesAwayItsValue) {
  expectGone(in(GetParam(), "user=jdoe7") + " jdoe7", "jdoe7");
}

INSTANTIATE_TEST_SUITE_P(All, SurroundedTest, testing::ValuesIn(surroundings()));

TEST(SurroundingsTest, EscapesStayWhatTheyAre) {
  EXPECT_THAT(
      redacted("{\"m\":\"x\\tgw7.acme-corp.de\\njane@acme-corp.de\"}"),
      MatchesRegex(
          "\\{\"m\":\"x\\\\thost-.{10}\\.host-.{10}\\.example\\\\nuser-.{10}@host-.{10}\\.example\"\\}"));
}

TEST(SurroundingsTest, NamesInPathsOfWindowsBeginBehindTheBackslash) {
  for (const std::string path :
       {"C:\\Users\\nadine\\x and D:\\new\\nadine", "C:\\Users\\tina\\x and \\\\fs7\\share\\tina",
        "C:\\\\Users\\\\rita\\\\x and D:\\\\temp\\\\rita.txt", "user=rita\nACME\\rita"}) {
    for (const std::string user : {"nadine", "tina", "rita"}) {
      EXPECT_THAT(redacted(path), Not(HasSubstr(user))) << path;
    }
  }
  EXPECT_THAT(redacted("open C:\\temp\\nas.acme-corp.de"),
              MatchesRegex("open C:\\\\temp\\\\host-.{10}\\.host-.{10}\\.example"));
  EXPECT_THAT(redacted("\\\\nas.acme-corp.de\\share"),
              MatchesRegex("\\\\\\\\host-.{10}\\.host-.{10}\\.example\\\\share"));
  expectStays("C:\\new\\temp\\run.exe \\new \\bword\\b \\d+ \\\\server\\text");
}

TEST(SurroundingsTest, NamesWithOtherLettersAreFoundWhole) {
  for (const std::string user : {"j\u00f6rg", "\u0438\u0432\u0430\u043d", "\u7530\u4e2d", "jo\u0308rg",
                                 "ren\u00e92", "j\xf6rg", "\u0438\u0432\u0430\u043d2"}) {
    const std::string result = redacted("/home/" + user + "/x, \u201e" + user + "\u201c " + user + "'s");
    EXPECT_THAT(result, MatchesRegex("/home/(user-.{10})/x, \u201euser-.{10}\u201c user-.{10}'s")) << user;
  }
  EXPECT_THAT(redacted("b\u00fccher.acme-corp.de \u043f\u0440\u0438\u043c\u0435\u0440.acme-corp.de"),
              MatchesRegex("host-.{10}\\.host-.{10}\\.example host-.{10}\\.host-.{10}\\.example"));
}

TEST(SurroundingsTest, AWordThatGoesOnWithAnAccentIsAnotherWord) {
  EXPECT_THAT(redacted("/home/jan/ jan\u00f6s \u00e9jan"),
              MatchesRegex("/home/user-.{10}/ jan\u00f6s \u00e9jan"));
}

TEST(PortTest, PortsThatAreJoinedByADotHideNoAddress) {
  for (const std::string text :
       {"tcp4       0      0  10.64.3.9.51234        84.17.52.3.443         ESTABLISHED",
        "10:42:07.123456 IP 10.64.3.9.51234 > 84.17.52.3.443: Flags [S], seq 1",
        "udp4  0  0  10.64.3.9.53  *.*", "10.64.3.9.51234", "IP 10.64.3.9.53 > 84.17.52.3.53: 1+ A?"}) {
    expectGone(text, "10.64.3.9");
    expectGone(text, "84.17.52.3");
    EXPECT_THAT(redacted(text), MatchesRegex(".*(\\.51234|\\.53).*"));
  }
  expectGone("tcp6  0  0  2a01:4f8:c17::2.51234  2a01:4f8:c17::3.443  ESTABLISHED", "2a01");
  EXPECT_THAT(redacted("tcp6  0  0  2a01:4f8:c17::2.51234  2a01:4f8:c17::3.443  X"),
              MatchesRegex("tcp6  0  0  3fff:[0-9a-f:]+\\.51234  3fff:[0-9a-f:]+\\.443  X"));
  expectStays("tcp4  0  0  127.0.0.1.631  *.*  LISTEN");
}

TEST(PortTest, NumbersOfFivePartsAndMoreAreNoAddresses) {
  expectStays(
      "1.2.3.4.5 oid 1.3.6.1.4.1 1.3.6.1.4.1.2021 12.2.0.1.0 109.0.54.119.1 1.3.6.1.311 v5.1.2.4.1 "
      "4.5.6.7.0");
}

TEST(NetworkTest, NetworksInTheShortFormOfTheBsdsGo) {
  EXPECT_THAT(redacted("10.64.1/24         link#14            UC             en0"),
              MatchesRegex("250\\.[0-9]+\\.[0-9]+/24         link#14            UC             en0"));
  EXPECT_THAT(redacted("84.17.52/24  10.64.1.1"), MatchesRegex("24[0-7]\\.[0-9]+\\.[0-9]+/24  250\\..*"));
  EXPECT_THAT(redacted("192.168.5/24 link"), MatchesRegex("251\\.168\\.[0-9]+/24 link"));
  EXPECT_THAT(redacted("x\n10.64/16 link"), MatchesRegex("x\n250\\.[0-9]+/16 link"));
  const std::string both = redacted("10.64.1/24 10.64.1.7");
  EXPECT_EQ(both.substr(0, both.find('/')), both.substr(both.find(' ') + 1, both.find('/')));
  expectStays("127.0.0/24 224.0.0/4 169.254/16 3.2.1/2 1.2/3 page 3.12.1/24 python/3.11.2/64 date 24.12/25");
}

TEST(MacFormTest, WithoutZerosInFront) {
  EXPECT_THAT(redacted("? (10.64.3.1) at 0:1b:21:a:b:c on en0"),
              MatchesRegex("\\? \\(250[0-9.]+\\) at 2:0:5e:[0-9a-f:]+ on en0"));
  expectGone("? (10.64.3.1) at 0:1b:21:a:b:c on en0", "1b:21");
  EXPECT_THAT(redacted("0:1b:21:a:b:c 00:1b:21:0a:0b:0c"), Not(HasSubstr("1b:21")));
  expectGone("0:1b:21:a:b:c lease 001b210a0b0c", "001b210a0b0c");
  expectStays("1:2:3:4:5:6 0:0:0:0:0:0 a:b:c 1:0:5e:0:0:fb");
}

TEST(MacFormTest, InNamesOfInterfacesAndDevicesAndBetweenEscapes) {
  EXPECT_THAT(redacted("wlx3c5282aabbcc enx3c5282aabbcc: up"),
              MatchesRegex("wlx02005e[0-9a-f]{6} enx02005e[0-9a-f]{6}: up"));
  EXPECT_THAT(redacted("yes:3c\\:52\\:82\\:aa\\:bb\\:cc:wifi"),
              MatchesRegex("yes:02\\\\:00\\\\:5e\\\\:[0-9a-f]{2}\\\\:[0-9a-f]{2}\\\\:[0-9a-f]{2}:wifi"));
  EXPECT_THAT(redacted("/org/bluez/hci0/dev_3C_52_82_AA_BB_CC"),
              MatchesRegex("/org/bluez/hci0/dev_02_00_5E_[0-9A-F]{2}_[0-9A-F]{2}_[0-9A-F]{2}"));
  expectStays("wlx enxtra 12_34_56 a_b_c_d_e_f wlx3c5282aabbccdd");
}

TEST(MacFormTest, BytesOfKeysAndSignaturesStay) {
  expectStays(
      "                Modulus:\n"
      "                    00:c1:a2:12:33:7d:00:11:22:33:44:55:66:77:88:\n"
      "                    5a:c1:a2:12:33:7d:00:11:22:33:44:55:66:77:88:\n"
      "                    9d:c1:a2:12:33:7d:11:12:13:14\n"
      "    Signature Value:\n"
      "        11:c1:a2:12:33:7d:00:11:22:33:44:55:66:77:88:99:aa:bb:\n"
      "        a2:12:33:7d:00:11\n"
      "        X509v3 Subject Key Identifier: \n");
  expectGone("link/ether\n    3c:52:82:aa:bb:cc\n", "3c:52");
  expectGone("00:01:00:01:2a:bb:cc:dd:00:1b:21:3a:4f:99", "1b:21");
}

TEST(FileNameTest, NamesOfFilesHideNoAddress) {
  for (const std::string text : {"client_10.64.3.9.ovpn", "client_84.17.52.3.ovpn", "trace_84.17.52.3.pcap",
                                 "host_192.168.7.3", "log.172.18.4.5"}) {
    EXPECT_THAT(redacted(text), MatchesRegex("(client|trace|host|log)[_.]2[45][0-9.]+(\\.ovpn|\\.pcap)?"))
        << text;
  }
  expectGone("core.jdoe7.2a01:4f8:c17::2", "2a01");
  expectGone("user=jdoe7\ncore.jdoe7.2a01:4f8:c17::2", "jdoe7");
  EXPECT_THAT(redacted("ip-84-17-52-3 up"), MatchesRegex("ip-24[0-7](-[0-9]+){3} up"));
  expectGone("ip-84-17-52-3", "84-17");
  expectStays("ip-1-2-3 tip-84-17-52-3 ip-84-17-52-3-4 ip-127-0-0-1");
}

TEST(FileNameTest, AHostInTheNameOfAFileHasTheStandInThatItHasElsewhere) {
  const std::string host = redacted("vpn7.acme-corp.de");
  for (const std::string around :
       {"%s_2026-03-15.log", "%s.log", "trace_%s.pcap", "x_%s_y", "%s.2026-03-15.txt"}) {
    EXPECT_EQ(host + "\n" + in(around, host),
              redacted("vpn7.acme-corp.de\n" + in(around, "vpn7.acme-corp.de")));
  }
  EXPECT_EQ(host + "_2026-03-15.log", redacted("vpn7.acme-corp.de_2026-03-15.log"));
  expectStays("my_conf.d_x libfoo_1.so.2 org_a.b");
}

TEST(VersionTest, VersionsOfPackagesAreNoAddresses) {
  expectStays("ii  libvulkan1:amd64   1.3.239.0-1   amd64   Vulkan loader library");
  expectStays("ii  adduser            1.3.239.0     all     add users");
  expectStays("libfoo 12.0.3.4 amd64");
  expectGone("host 10.1.2.3 amd64, 84.17.52.3 all", "10.1.2.3");
  expectStays("2026-11-21 22:34:54 upgrade libx:amd64 1.2.5.1-1 1.2.5.1-2");
  expectStays("2026-11-21 22:34:54 status installed libx:all 1.2.5.1-2");
  expectStays("Upgrade: libx:amd64 (1.2.5.1-1, 1.2.5.1-2), liby:amd64 (1.2.5.1-1, 1.2.5.1-2)");
  expectStays(
      "1.2.5.1-2ubuntu3 1.2.5.1-2+deb12u1 foo-1.2.5.1-1.el8.x86_64 man1/fpc-3.2.2.1.gz foo-1.2.3.4.tar.gz");
  for (const std::string text : {"range 84.17.52.3-9", "10.1.2.3-20", "84.17.52.3-84.17.52.9",
                                 "dns-10.1.2.3.gz", "ii 84.17.52.3 up", "hosts (84.17.52.3-9)"}) {
    expectGone(text, "84.17.52.3");
    expectGone(text, "10.1.2.3");
  }
}

TEST(VersionTest, PortsOfHubsAreNoAddresses) {
  expectStays("usb 1-1.2.3.4: new device\n/sys/bus/usb/devices/1-1.2.3.4:1.0 3-2.1.4.3");
  expectGone("port 1-10.1.2.3", "10.1.2.3");
}

TEST(PrefixTest, PrefixesThatAreTheSameEverywhereStay) {
  expectStays("2000::/3 fc00::/7 fd00::/8 fe80::/10 ff00::/8 ::/0 2000::/16");
  expectGone("2a01:4f8:c17::/48", "2a01");
  expectGone("2a01::/32", "2a01");
}

TEST(PercentTest, WhatIsNoPartOfAFindStaysAsItIsWritten) {
  EXPECT_THAT(redacted("%3a84.17.52.3%3a"), MatchesRegex("%3a24[0-7]\\.[0-9.]+%3a"));
  EXPECT_THAT(redacted("q=%5bx%5d%3D84.17.52.3%2fa%2Fb"),
              MatchesRegex("q=%5bx%5d%3D24[0-7]\\.[0-9.]+%2fa%2Fb"));
  EXPECT_THAT(redacted("jane%40acme-corp.de%0A"), MatchesRegex("user-.{10}%40host-.{10}\\.example%0A"));
}

TEST(JsonNumberTest, ANumberBehindTheNameOfASecretTakesNothingWithIt) {
  EXPECT_EQ("{\"pin\":\"REDACTED\",\"a\":\"hello\"}", redacted("{\"pin\":4711,\"a\":\"hello\"}"));
  EXPECT_EQ("{\"token\":\"REDACTED\",\"a\":\"hello\"}", redacted("{\"token\":47114711,\"a\":\"hello\"}"));
  EXPECT_EQ("[{\"password\":\"REDACTED\"},{\"password\":\"REDACTED\"}]",
            redacted("[{\"password\":471100},{\"password\":471101}]"));
  EXPECT_EQ("{\"pin\": \"REDACTED\", \"a\": [1]}", redacted("{\"pin\": 4711, \"a\": [1]}"));
  EXPECT_EQ("{\"a\":[{\"pin\":\"REDACTED\"}],\"b\":2}", redacted("{\"a\":[{\"pin\":4711}],\"b\":2}"));
}

TEST(HeaderTest, WhatOnlyBeginsLikeAHeaderKeepsItsRest) {
  EXPECT_EQ("SPI cookie: REDACTED state=up", redacted("SPI cookie: 0x1 state=up"));
  expectStays("authorization: failed for peer 4, mtu=1400");
  expectStays("authorization: pending for peer 4");
  EXPECT_EQ("Cookie: REDACTED", redacted("Cookie: a=b; c=d e"));
  EXPECT_EQ("Authorization: Bearer REDACTED", redacted("Authorization: Bearer abc def"));
  EXPECT_EQ("authorization: REDACTED", redacted("authorization: apikey abc"));
  EXPECT_EQ("authorization: REDACTED", redacted("authorization: mine 0123456789abcdef0"));
  EXPECT_EQ("Authorization: REDACTED", redacted("Authorization: Custom abc"));
}

TEST(SurroundingsTest, AnEscapeEndsAUsersName) {
  EXPECT_THAT(redacted("{\"m\":\"user=jdoe7\\nhost=x\"}"),
              MatchesRegex("\\{\"m\":\"user=user-.{10}\\\\nhost=x\"\\}"));
  EXPECT_THAT(redacted("user=CORP\\nadine"), MatchesRegex("user=host-.{10}\\\\user-.{10}"));
  EXPECT_THAT(redacted("user=\x1b[1mjdoe7\x1b[0m"), MatchesRegex("user=\x1b\\[1muser-.{10}\x1b\\[0m"));
}

TEST(SurroundingsTest, BehindAKeyColoursArePassedHoweverMany) {
  EXPECT_EQ("password=\x1b[0m\x1b[1mREDACTED\x1b[0m x",
            redacted("password=\x1b[0m\x1b[1mhunter2abc\x1b[0m x"));
  EXPECT_THAT(redacted("user=\x1b[0;1m\x1b[31mjdoe7\x1b[0m"),
              MatchesRegex("user=\x1b\\[0;1m\x1b\\[31muser-.{10}\x1b\\[0m"));
  for (const std::string key : {"gateway: ", "host=", "user: ", "mac=", "MAC: ", "domain=", "serial: "}) {
    EXPECT_THAT(redacted(key + "\x1b[1m2a02:8071:b89::77\x1b[0m"), Not(HasSubstr("8071:b89"))) << key;
    EXPECT_THAT(redacted(key + "\x1b[0m\x1b[31m3c:52:82:ab:cd:ef\x1b[0m"), Not(HasSubstr("52:82:ab"))) << key;
  }
}

TEST(SurroundingsTest, AnAddressInANamesPlaceIsAnAddress) {
  const std::string address = redacted("connect 81.2.69.142:443").substr(8);
  const std::string v4 = address.substr(0, address.find(':'));
  for (const std::string front : {"subject=C = DE, O = x, CN = ", "issuer=CN = ", "VERIFY OK: depth=0, CN=",
                                  "CN=\"", "/home/", "uid=1001("}) {
    EXPECT_EQ(front + v4 + ")", redacted(front + "81.2.69.142)")) << front;
    EXPECT_THAT(redacted(front + "2a02:8071:b89::77"), Not(HasSubstr("8071:b89"))) << front;
    EXPECT_THAT(redacted(front + "2a02:8071:b89::77"), Not(HasSubstr("user-"))) << front;
  }
  EXPECT_THAT(redacted("/home/adam/x"), MatchesRegex("/home/user-.{10}/x"));
}

TEST(UserOptionTest, TheOptionOfASystemsOwnTeachesNoUser) {
  expectStays(
      "desktop (systemd --user integration)\nintegration of systemctl --user status; pip install --user "
      "requests");
  EXPECT_THAT(redacted("vpn --user jane x\njane"), Not(HasSubstr("jane")));
}

TEST(HostLookTest, CapitalsHideNoHost) {
  for (const std::string name :
       {"gw7.Acme-Corp.DE", "gw7.acme.COM", "GW7.Acme.Com", "NB-JD-44.Acme-Corp.DE"}) {
    EXPECT_THAT(redacted("connected to " + name),
                MatchesRegex("connected to host-.{10}\\.host-.{10}\\.example"))
        << name;
  }
  const std::string both = redacted("nb-jd-44.acme-corp.de NB-JD-44.Acme-Corp.DE");
  EXPECT_EQ(both.substr(0, both.find(' ')), both.substr(both.find(' ') + 1));
  expectStays("System.Net Microsoft.Win32.Com java.Io At last.It Foo.IO");
}

TEST(HostLookTest, UsualNamesAreHostsInDomainsThatAreWordsToo) {
  for (const std::string name : {"gw7.acme.pl", "vpn.acme.me", "www.acme.no", "mail.acme.is", "vpn01.acme.to",
                                 "gw7.acme.in", "gw7.acme.company", "gw7.acme.network", "gw7.acme.online"}) {
    EXPECT_THAT(redacted("remote " + name + " 1194"),
                MatchesRegex("remote host-.{10}\\.host-.{10}\\.example 1194"))
        << name;
  }
  expectStays(
      "vpn.conf.in www.py gw.test.pl x.y.pm foo.bar.me obj.value.is kernel.pty.nr issue.net README.de.md");
}

TEST(HostLookTest, BehindASettingOfManyUsesAHostMustLookLikeOne) {
  for (const std::string key : {"host", "server", "domain", "gateway", "peer", "proxy"}) {
    expectStays(key + "=falcon");
    EXPECT_THAT(redacted(key + "=gw7"), MatchesRegex(key + "=host-.{10}"));
    EXPECT_THAT(redacted(key + "=gw-falcon"), MatchesRegex(key + "=host-.{10}"));
  }
  expectStays("host: gw7\n\"host\": \"gw7\"");
  EXPECT_THAT(redacted("hostname=falcon"), MatchesRegex("hostname=host-.{10}"));
}

TEST(HostLookTest, AccountsOfSystemsAndEverydayWordsStayInHomesToo) {
  expectStays("user=test user=admin user=root /home/test/x /home/server/x /home/admin/x");
  EXPECT_THAT(redacted("/home/ab/x ab"), MatchesRegex("/home/user-.{10}/x ab"));
}

TEST(HostLookTest, KindsOfMachinesAreNoHosts) {
  expectStays(
      "Target: x86_64-linux-gnu --host=x86_64-linux-gnu host: "
      "aarch64-apple-darwin22\n/usr/lib/x86_64-linux-gnu/x");
}

TEST(MachineNameTest, WhatTheSystemTellsOfItselfGivesItsNameAway) {
  for (const std::string text :
       {"Linux nb-jd-44 6.18.1 #1 SMP x86_64 GNU/Linux", "Darwin nb-jd-44 23.1.0 Darwin Kernel",
        "127.0.1.1 nb-jd-44", "127.0.1.1\tnb-jd-44.acme-corp.de nb-jd-44", "::1 localhost nb-jd-44 # mine",
        "==> /etc/hostname <==\nnb-jd-44", "jdoe7@nb-jd-44:~$ ls", "[jdoe7@nb-jd-44 src]# ls",
        "root@nb-jd-44:/etc# id", "10.1.2.3 fileserver7 nb-jd-44"}) {
    const std::string result = redacted(text + "\nrenamed NB-JD-44 to x-nb-jd-44.bak");
    EXPECT_THAT(result, Not(HasSubstr("nb-jd-44"))) << text;
    EXPECT_THAT(result, Not(HasSubstr("NB-JD-44"))) << text;
    expectGone(text + "\n", "nb-jd-44");
  }
  EXPECT_THAT(redacted("127.0.1.1 falcon\nat falcon"), Not(HasSubstr("falcon")));
  EXPECT_THAT(redacted("10.1.2.3 fileserver7 fs7\nat fs7, fileserver7"),
              MatchesRegex("[0-9. ]*(host-.{10}[\n, at]*){4}"));
  EXPECT_THAT(redacted("jdoe7@nb-jd-44:~$ ls\njdoe7"), Not(HasSubstr("jdoe7")));
}

TEST(MachineNameTest, OtherLinesGiveNothingAway) {
  for (const std::string line :
       {"127.0.0.1 refused connection", "127.0.0.1 eth0 up", "127.0.0.1 dev lo", "Linux version 6.1.0 ok",
        "Linux kernel 6 now", "git@acme:~/x", "127.0.1.1 localhost", "Linux debian 6.1.0"}) {
    expectStays(line + "\nrefused connection dev eth0 version kernel localhost debian ok");
  }
}

// "getent ahosts localhost" was read as a line of a hosts file, and the word "stream" was replaced in every
// log.
TEST(MachineNameTest, TheKindOfSocketInFrontOfANameIsNone) {
  expectStays(
      "127.0.0.1       STREAM localhost\n127.0.0.1       DGRAM  \n127.0.1.1       RAW    \n"
      "a stream of datagrams, dgram, raw STREAM DGRAM RAW");
  EXPECT_THAT(redacted("127.0.1.1       STREAM nb-jd-44\nat nb-jd-44, a stream"),
              AllOf(Not(HasSubstr("nb-jd-44")), HasSubstr("STREAM"), HasSubstr("a stream")));
}

}  // namespace
}  // namespace halvo
