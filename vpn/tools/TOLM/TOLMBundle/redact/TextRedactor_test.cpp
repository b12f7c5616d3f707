// Addresses, hardware addresses, names and users.

#include "vpn/tools/TOLM/TOLMBundle/redact/TextRedactor.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vpn/tools/TOLM/TOLMBundle/redact/RedactText_test.h"

namespace halvo {
namespace {

using test::expectRows;
using test::expectStays;
using test::redacted;
using test::redactedInPieces;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// The words of a text between blanks.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> list;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    list.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return list;
}

std::string front(const std::string& text, char sign, int count) {
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = text.find(sign, at) + 1;
  }
  return text.substr(0, at);
}

TEST(RedactAddressTest, APublicAddressBecomesAReservedOne) {
  EXPECT_THAT(redacted("from 81.2.69.142 port 22"),
              MatchesRegex("from 24[0-7]\\.[0-9]+\\.[0-9]+\\.[0-9]+ port 22"));
}

TEST(RedactAddressTest, PrivateAddressesKeepApartFromPublicOnesAndFromEachOther) {
  EXPECT_THAT(redacted("10.1.2.3"), StartsWith("250."));
  EXPECT_THAT(redacted("172.16.2.3"), StartsWith("251.16."));
  EXPECT_THAT(redacted("172.31.2.3"), StartsWith("251.31."));
  EXPECT_THAT(redacted("192.168.2.3"), StartsWith("251.168."));
  EXPECT_THAT(redacted("100.64.2.3"), StartsWith("251.64."));
  EXPECT_THAT(redacted("172.32.2.3"), StartsWith("24"));
}

TEST(RedactAddressTest, HostsOfOneNetworkStayInOneNetwork) {
  for (const std::string network : {"81.2.69.", "10.20.30.", "192.168.7.", "172.18.9."}) {
    const std::vector<std::string> found = words(redacted(network + "4 " + network + "5 " + network + "254"));
    EXPECT_EQ(front(found[0], '.', 3), front(found[1], '.', 3)) << network;
    EXPECT_EQ(front(found[0], '.', 3), front(found[2], '.', 3)) << network;
    EXPECT_NE(found[0], found[1]) << network;
  }
}

TEST(RedactAddressTest, HostsOfUnlikeNetworksDont) {
  const std::vector<std::string> found = words(redacted("81.2.69.4 81.2.70.4 10.1.1.4 10.1.2.4 10.2.1.4"));
  EXPECT_NE(front(found[0], '.', 3), front(found[1], '.', 3));
  EXPECT_NE(front(found[2], '.', 3), front(found[3], '.', 3));
  EXPECT_EQ(front(found[2], '.', 2), front(found[3], '.', 2)) << "one /16";
  EXPECT_NE(front(found[2], '.', 2), front(found[4], '.', 2));
}

TEST(RedactAddressTest, EveryHostOfANetworkGetsAStandInOfItsOwn) {
  std::string text;
  for (int host = 0; host < 256; ++host) {
    text += "10.9.8." + std::to_string(host) + " 81.2.69." + std::to_string(host) + " ";
  }
  const std::vector<std::string> found = words(redacted(text));
  const std::set<std::string> unlike(found.begin(), found.end());
  EXPECT_EQ(512U + 1, unlike.size()) << "and the empty word at the end";
}

TEST(RedactAddressTest, NetworkAndBroadcastAddressesKeepTheirLastByte) {
  EXPECT_THAT(redacted("10.0.0.0/8"), testing::Eq("250.0.0.0/8"));
  EXPECT_THAT(redacted("192.168.5.0/24 brd 192.168.5.255"),
              MatchesRegex("251\\.168\\.[0-9]+\\.0/24 brd 251\\.168\\.[0-9]+\\.255"));
}

TEST(RedactAddressTest, SignsAroundAnAddressDontHideIt) {
  for (const std::string text :
       {"(10.1.2.3)", "[10.1.2.3]:80", "a=10.1.2.3,", "10.1.2.3:443", "10.1.2.3/32", "\"10.1.2.3\"",
        "10.1.2.3-10.1.2.9", "udp/10.1.2.3", "10.1.2.3.", "dead:10.1.2.3", "-10.1.2.3", "tcp://10.1.2.3:80",
        "dns-10.1.2.3", "nameserver 10.1.2.3", "<10.1.2.3>", "@10.1.2.3", "10.1.2.3;"}) {
    EXPECT_THAT(redacted(text), Not(HasSubstr("10.1.2.3"))) << text;
  }
}

TEST(RedactAddressTest, AddressesThatAreTheSameEverywhereStay) {
  expectStays("127.0.0.1 127.0.0.53 0.0.0.0 255.255.255.255 169.254.1.2 224.0.0.251");
  expectStays("192.0.2.7 198.51.100.7 203.0.113.7 198.18.0.1");
}

TEST(RedactAddressTest, NetmasksStayInBothForms) {
  expectStays("255.255.255.0 255.255.240.0 255.0.0.0 128.0.0.0 192.0.0.0 0.0.0.255");
}

// The log of the package manager lost the versions of some packages.
TEST(RedactAddressTest, VersionsOfPackagesAreNoAddresses) {
  expectStays("Install: libvulkan1:amd64 (1.3.239.0-1, automatic)");
  expectStays("2026-11-21 22:34:54 install libvulkan1:amd64 <none> 1.3.239.0-1");
  expectStays("2026-11-21 22:34:54 status installed libvulkan1:amd64 1.3.239.0-1");
  EXPECT_THAT(redacted("range 1.3.239.5-1.3.239.9"), Not(HasSubstr("1.3.239.")));
  EXPECT_THAT(redacted("host:amd64 1.3.239.5"), Not(HasSubstr("1.3.239.")));
}

TEST(RedactAddressTest, VersionsAreNoAddresses) {
  expectStays("version 5.1.2.42, Version: 5.1.2.42 version=5.1.2.42 \"AppVersion\":\"5.1.2.42\" v5.1.2.42");
  expectStays(
      "Agent/5.1.2.42 foo_5.1.2.42-1_amd64.deb lib.so.5.1.2.42 1.2.3.4.5 oid 1.3.6.1.4.1 5.1.2.42rc1 "
      "5.1.2.42~beta");
  expectStays("1.0.0.0 2.7.18 300.1.2.3 1.2.3");
}

TEST(RedactAddressTest, TimesAndDatesAreNoAddresses) {
  expectStays("10:42:07 10:42:07.123456 2026-03-15T10:42:07Z 15.03.2026 10:42:07+01:00 1:02:03:04");
}

TEST(RedactAddressTest, AGlobalIpv6AddressBecomesOneForDocumentation) {
  EXPECT_THAT(redacted("via 2a02:8071:b89:9e00::17 dev"), MatchesRegex("via 3fff:[0-9a-f:]+ dev"));
}

TEST(RedactAddressTest, ALocalIpv6AddressKeepsApartFromGlobalOnes) {
  EXPECT_THAT(redacted("fd12:3456:789a:1::5"), StartsWith("2001:db8:"));
}

TEST(RedactAddressTest, Ipv6HostsOfOneNetworkStayInOneNetwork) {
  const std::vector<std::string> found =
      words(redacted("2a02:8071:b89:9e00:1:2:3:4 2a02:8071:b89:9e00:5:6:7:8 2a02:8071:b89:9e01:1:2:3:4 "
                     "2a02:8071:b90:9e00:1:2:3:4"));
  EXPECT_EQ(front(found[0], ':', 4), front(found[1], ':', 4));
  EXPECT_EQ(front(found[0], ':', 3), front(found[2], ':', 3));
  EXPECT_NE(front(found[0], ':', 4), front(found[2], ':', 4));
  EXPECT_NE(front(found[0], ':', 3), front(found[3], ':', 3));
}

TEST(RedactAddressTest, AllWritingsOfAnIpv6AddressBecomeTheSame) {
  const std::vector<std::string> found = words(
      redacted("2a02:8071:b89::1:0:17 2A02:8071:0B89:0000:0000:0001:0000:0017 2a02:8071:b89:0:0:1:0:17"));
  EXPECT_EQ(found[0], found[1]);
  EXPECT_EQ(found[0], found[2]);
}

TEST(RedactAddressTest, SignsAroundAnIpv6AddressDontHideIt) {
  for (const std::string text :
       {"[2a02:8071::17]:443", "2a02:8071::17/64", "addr:2a02:8071::17", "2a02:8071::17: no route",
        "2a02:8071::17%eth0", "(2a02:8071::17)", "https://[2a02:8071::17]/", "src=2a02:8071::17,"}) {
    EXPECT_THAT(redacted(text), Not(HasSubstr("2a02:8071"))) << text;
    EXPECT_THAT(redacted(text), HasSubstr("3fff:")) << text;
  }
}

TEST(RedactAddressTest, Ipv6AddressesThatAreTheSameEverywhereStay) {
  expectStays(":: ::1 ff02::1 fe80::1 fe80::1234:5678:9abc:def0 2001:db8::17 3fff:abc::1");
}

TEST(RedactAddressTest, WordsOfProgramsAreNoIpv6Addresses) {
  expectStays("std::string a::b dead::beef add:: Foo::abc::def ::ffff abc::");
}

TEST(RedactAddressTest, AnIpv4AddressInsideAnIpv6AddressHasItsUsualStandIn) {
  const std::vector<std::string> found = words(redacted("81.2.69.142 ::ffff:81.2.69.142 ::ffff:5102:458e"));
  EXPECT_EQ("::ffff:" + found[0], found[1]);
  EXPECT_EQ("::ffff:" + found[0], found[2]);
}

TEST(RedactAddressTest, ALinkLocalAddressMadeOfAHardwareAddressFollowsItsStandIn) {
  const std::vector<std::string> found = words(redacted("00:1b:21:3a:4f:99 fe80::21b:21ff:fe3a:4f99"));
  EXPECT_THAT(found[0], StartsWith("02:00:5e:"));
  const std::string tail = found[0].substr(9, 2) + ":" + found[0].substr(12, 2) + found[0].substr(15, 2);
  EXPECT_THAT(found[1], StartsWith("fe80::5eff:fe"));
  EXPECT_THAT(found[1], testing::EndsWith(tail.substr(3)));
}

TEST(RedactAddressTest, NamesOfTheReverseDnsFollowTheAddress) {
  const std::vector<std::string> found = words(redacted("81.2.69.142 142.69.2.81.in-addr.arpa"));
  std::vector<std::string> bytes;
  for (std::size_t at = 0; at <= found[0].size();) {
    const std::size_t end = std::min(found[0].find('.', at), found[0].size());
    bytes.push_back(found[0].substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(bytes[3] + "." + bytes[2] + "." + bytes[1] + "." + bytes[0] + ".in-addr.arpa", found[1]);
}

TEST(RedactAddressTest, NamesOfTheReverseDnsOfMappedAddressesFollowTheAddress) {
  const std::string zeros = ".0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa";
  const std::vector<std::string> found = words(redacted("81.2.69.142 e.8.5.4.2.0.1.5.f.f.f.f" + zeros));
  in_addr address = {};
  ASSERT_EQ(1, inet_pton(AF_INET, found[0].c_str(), &address));
  std::string digits;
  for (unsigned i = 0; i < 8; ++i) {
    digits += "0123456789abcdef"[ntohl(address.s_addr) >> (4 * i) & 15U];
    digits += '.';
  }
  EXPECT_EQ(digits + "f.f.f.f" + zeros, found[1]);
}

TEST(RedactAddressTest, NamesOfTheReverseDnsOfIpv6Too) {
  const std::string name = "7.1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.e.9.9.8.b.0.1.7.0.8.2.0.a.2.ip6.arpa";
  const std::string result = redacted(name);
  EXPECT_THAT(result, testing::EndsWith(".f.f.f.3.ip6.arpa"));
  EXPECT_EQ(name.size(), result.size());
}

TEST(RedactMacTest, AHardwareAddressKeepsItsWriting) {
  EXPECT_THAT(redacted("00:1b:21:3a:4f:99"), MatchesRegex("02:00:5e:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}"));
  EXPECT_THAT(redacted("00-1B-21-3A-4F-99"), MatchesRegex("02-00-5E-[0-9A-F]{2}-[0-9A-F]{2}-[0-9A-F]{2}"));
  EXPECT_THAT(redacted("001b.213a.4f99"), MatchesRegex("0200\\.5e[0-9a-f]{2}\\.[0-9a-f]{4}"));
}

TEST(RedactMacTest, WithoutSignsItIsFoundWhereItIsKnown) {
  EXPECT_THAT(redacted("00:1b:21:3a:4f:99 lease 001b213a4f99"), MatchesRegex(".* lease 02005e[0-9a-f]{6}"));
  EXPECT_THAT(redacted("mac=001b213a4f99"), MatchesRegex("mac=02005e[0-9a-f]{6}"));
  expectStays("hash 001b213a4f99");
}

TEST(RedactMacTest, AddressesOfNobodyAndOfGroupsStay) {
  expectStays("00:00:00:00:00:00 ff:ff:ff:ff:ff:ff 01:00:5e:00:00:fb 33:33:00:00:00:01");
}

TEST(RedactMacTest, FingerprintsStay) {
  expectStays("16:27:ac:a5:76:28:2d:36:63:1b:56:4d:eb:df:a6:48");
}

TEST(RedactMacTest, AnIdentifierThatHoldsAHardwareAddressGoesToo) {
  EXPECT_THAT(redacted("00:01:00:01:2a:bb:cc:dd:00:1b:21:3a:4f:99"), Not(HasSubstr("00:1b:21:3a:4f:99")));
}

TEST(RedactNameTest, AnEmailAddressKeepsItsDomainsRelation) {
  const std::string result = redacted("jane.doe@acme.de via mx.acme.de");
  EXPECT_THAT(result, MatchesRegex("user-[a-z2-9]{10}@host-[a-z2-9]{10}\\.example via "
                                   "host-[a-z2-9]{10}\\.host-[a-z2-9]{10}\\.example"));
  EXPECT_EQ(result.substr(16, 15), result.substr(result.size() - 23, 15)) << "acme.de";
}

TEST(RedactNameTest, HostsStandAsSuchByTheirDomain) {
  for (const std::string name :
       {"vpn.acme.de", "acme.com", "db-7.corp.acme.co.uk", "xn--bcher-kva.example.net", "printer.local",
        "gw.lan", "a.b.acme.cloud", "VPN.ACME.DE", "_ldap._tcp.acme.de", "acme.de.", "gw.acme.example",
        "*.acme.org", "vpn.acme.de:443", "host.acme.co.in"}) {
    const std::string result = redacted("to " + name + " now");
    EXPECT_THAT(result, HasSubstr("host-")) << name;
    EXPECT_THAT(result, Not(HasSubstr("acme"))) << name;
    EXPECT_THAT(result, Not(HasSubstr("ACME"))) << name;
  }
}

TEST(RedactNameTest, FilesClassesAndSentencesAreNoHosts) {
  expectStays(
      "agent.log libc.so.6 libfoo.so /etc/resolv.conf main.py foo.sh README.md a.out core.1234 backup.tar.gz "
      "id_rsa.pub");
  expectStays(
      "systemd-resolved.service dbus.socket org.freedesktop.NetworkManager com.apple.vpn.agent "
      "java.net.Socket System.Net");
  expectStays("foo.name obj.id value.is done.At last.It e.g. i.e. etc. 1.5ms 3.de x.getInfo rc.local 10.de");
}

TEST(RedactNameTest, NamesInAUrlAreHostsWhateverTheyLookLike) {
  EXPECT_THAT(redacted("https://intranet/x ldap://dc01:389 http://build.in/x"),
              MatchesRegex("https://host-.{10}/x ldap://host-.{10}:389 http://host-.{10}\\.example/x"));
  expectStays("https://localhost:8080/ file:///etc/hosts http://www.w3.org/2001/XMLSchema");
}

TEST(RedactNameTest, UserAndPasswordOfAUrlGo) {
  EXPECT_THAT(redacted("https://jane:s3cr:et@vpn.acme.de/x"),
              MatchesRegex("https://user-.{10}:REDACTED@host-.{10}\\.host-.{10}\\.example/x"));
  EXPECT_THAT(redacted("ftp://jane@10.1.2.3/"), MatchesRegex("ftp://user-.{10}@250\\.[0-9.]+/"));
}

TEST(RedactNameTest, AKnownDomainIsFoundInsideOtherWordsAndTurnedRound) {
  const std::string result = redacted("vpn.acme.de /etc/ssl/acme.de.pem de.acme.client");
  EXPECT_THAT(result, Not(HasSubstr("acme")));
}

TEST(RedactNameTest, TheMachinesNameInFrontOfLogLinesIsFoundEverywhere) {
  for (const std::string line :
       {"Mar 15 10:42:07 janes-mbp sshd[1]: x\n", "2026-03-15T10:42:07.12+01:00 janes-mbp kernel: x\n",
        "Static hostname: janes-mbp\n", "HOSTNAME=janes-mbp\n", "\"hostname\": \"janes-mbp\"\n"}) {
    const std::string result = redacted(line + "renamed JANES-MBP to old-janes-mbp.bak");
    EXPECT_THAT(result, Not(HasSubstr("janes-mbp"))) << line;
    EXPECT_THAT(result, Not(HasSubstr("JANES"))) << line;
  }
}

TEST(RedactNameTest, HomeFoldersGiveAwayUsers) {
  for (const std::string path : {"/home/jane/.config", "/Users/jane/Library", "C:\\Users\\jane\\x",
                                 "C:\\\\Users\\\\jane\\\\x", "/home/jane"}) {
    const std::string result = redacted(path + " and jane, JANE too");
    EXPECT_THAT(result, Not(HasSubstr("jane"))) << path;
    EXPECT_THAT(result, Not(HasSubstr("JANE"))) << path;
  }
}

TEST(RedactNameTest, KeysGiveAwayUsers) {
  for (const std::string text : {"user=jane", "USER=jane", "\"username\": \"jane\"", "User Name:  jane",
                                 "acct=\"jane\"", "<username>jane</username>", "LOGNAME=jane", "login: jane",
                                 "uid=1000(jane) gid=1000(jane)", "user=ACME\\jane", "--user jane"}) {
    const std::string result = redacted(text + "\nby jane.");
    EXPECT_THAT(result, Not(HasSubstr("jane"))) << text;
  }
}

TEST(RedactNameTest, SentencesOfTheSystemGiveAwayUsers) {
  for (const std::string text :
       {"session opened for user jane(uid=1000) by (uid=0)", "Started Session 3 of user jane.",
        "Accepted publickey for jane from 10.1.2.3 port 22", "sudo:     jane : TTY=pts/0 ; PWD=/",
        "jane:x:1000:1000:Jane Doe,,,:/home/jane:/bin/sh"}) {
    const std::string result = redacted(text + "\nby jane, Jane Doe.");
    EXPECT_THAT(result, Not(HasSubstr("jane"))) << text;
  }
  EXPECT_THAT(redacted("jane:x:1000:1000:Jane Doe,,,:/home/jane:/bin/sh\nJane Doe"), Not(HasSubstr("Doe")));
}

// Those whom sudo refuses are named in other words than those who run a command.
TEST(RedactNameTest, SudosRefusalsGiveAwayUsers) {
  expectRows({
      {"sudo:     jane7 : TTY=pts/0 ; PWD=/\njane7", "sudo:     {U} : TTY=pts/0 ; PWD=/\n{U}"},
      {"sudo[812]: jane7 : TTY=pts/0 ; PWD=/", "sudo[812]: {U} : TTY=pts/0 ; PWD=/"},
      {"sudo: hilde : 3 incorrect password attempts ; TTY=pts/0 ; x\nhilde",
       "sudo: {U} : 3 incorrect password attempts ; TTY=pts/0 ; x\n{U}"},
      {"sudo[812]:  hilde : command not allowed ; TTY=pts/0",
       "sudo[812]:  {U} : command not allowed ; TTY=pts/0"},
      {"sudo: hilde : user NOT in sudoers ; TTY=pts/0", "sudo: {U} : user NOT in sudoers ; TTY=pts/0"},
  });
  expectStays({"sudo: hilde : no more", "sudo: hilde: x ; TTY=pts/0", "sudo: hilde : x\n ; TTY=pts/0",
               "sudo[hilde : x ; TTY=pts/0", "sudo: a terminal is required : x ; TTY=pts/0"});
}

// "auth" became a user, and with it every setting that is called so.
TEST(RedactNameTest, StepsOfALoginAreNobody) {
  expectStays(
      {"pam_unix(login:auth): check pass; user unknown\nauth SHA256\nauth-user-pass\ntls-auth IKE_AUTH",
       "pam_unix(login:chauthtok): x\nchauthtok", "pam_unix(login:setcred): x\nsetcred"});
  expectRows({{"pam_unix(login:auth): x\nlogin: jane7 auth", "pam_unix(login:auth): x\nlogin: {U} auth"}});
}

TEST(RedactNameTest, AccountsOfTheSystemAndWordsOfLogsStay) {
  expectStays(
      "user=root USER=www-data uid=0(root) for user root(uid=0) /home/user/x login: failed user: guest");
  expectStays("root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin");
}

TEST(RedactNameTest, AUserIsReplacedAsAWholeWordOnly) {
  EXPECT_THAT(redacted("/home/jan/ january jan-2026"),
              MatchesRegex("/home/user-.{10}/ january user-.{10}-2026"));
}

TEST(RedactNameTest, SerialNumbersAndMachineIdsGo) {
  for (const std::string text : {"Serial Number: PF2ABC99", "serial=PF2ABC99",
                                 "\"SerialNumber\" = \"PF2ABC99\"", "Asset Tag: PF2ABC99"}) {
    EXPECT_THAT(redacted(text), MatchesRegex(".*id-[a-z2-9]{10}\"?")) << text;
  }
  EXPECT_THAT(redacted("machine-id=0123456789abcdef0123456789abcdef\n0123456789abcdef0123456789abcdef"),
              Not(HasSubstr("0123")));
  EXPECT_THAT(redacted("UUID=4c4c4544-0042-3510-8052-b4c04f4d3232"),
              MatchesRegex("UUID=00000000-.{4}-8.{3}-8.{3}-.{12}"));
  expectStays(
      "Serial Number: Not Specified UUID 00000000-0000-0000-0000-000000000000 "
      "0000180a-0000-1000-8000-00805f9b34fb");
}

TEST(RedactNameTest, NamesOfWirelessNetworksGo) {
  EXPECT_THAT(redacted("SSID: \"Acme Guest\" joined Acme Guest ssid=HomeNet"),
              MatchesRegex("SSID: \"wifi-.{10}\" joined wifi-.{10} ssid=wifi-.{10}"));
}

TEST(RedactTextTest, WhatIsKeptStaysAndTheRestGoes) {
  RedactKeep keep;
  keep.keep(RedactKind::kAddress);
  keep.keep(RedactKind::kUser);
  EXPECT_THAT(redacted("10.1.2.3 /home/jane vpn.acme.de", keep),
              MatchesRegex("10\\.1\\.2\\.3 /home/jane host-.*"));
}

TEST(RedactTextTest, CountsTellPlacesByKind) {
  RedactCounts counts;
  redactedInPieces("10.1.2.3 10.1.2.3 00:1b:21:3a:4f:99 a@acme.de password=hunter2", 1000, {}, &counts);
  EXPECT_EQ(2U, counts.of(RedactKind::kAddress));
  EXPECT_EQ(1U, counts.of(RedactKind::kMac));
  EXPECT_EQ(1U, counts.of(RedactKind::kEmail));
  EXPECT_EQ(1U, counts.of(RedactKind::kSecret));
  EXPECT_EQ(5U, counts.total());
}

}  // namespace
}  // namespace halvo
