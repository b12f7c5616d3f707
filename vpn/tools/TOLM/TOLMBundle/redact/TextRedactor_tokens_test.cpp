// Tables of what tells itself by its front or its place: tokens, keys in blocks, accounts, shares, and
// addresses that are joined to words; and of texts like them that stay.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpn/tools/TOLM/TOLMBundle/redact/RedactText_test.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/TextRedactor.h"

namespace halvo {
namespace {

using test::expectRows;
using test::expectStays;
using test::labelled;
using test::redacted;
using test::redactedInPieces;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Nothing is found anew, wherever the text is cut.
void expectMatches(const std::string& text, const std::string& expected) {
  const std::string once = redacted(text);
  EXPECT_THAT(once, MatchesRegex(expected)) << text;
  EXPECT_EQ(once, redacted(once)) << "twice: " << text;
  EXPECT_EQ(once, redactedInPieces(text, 1)) << "in pieces: " << text;
}

const std::string kLetters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(RedactTokenTest, TokensWithWellKnownFrontsGo) {
  const std::string token36 = kLetters.substr(0, 36);
  expectRows({
      {"push with ghp_" + token36 + " done", "push with REDACTED done"},
      {"\"gho_" + token36 + "\"", "\"REDACTED\""},
      {"at:ghs_" + token36 + ".", "at:REDACTED."},
      {"github_pat_" + kLetters.substr(0, 22) + "_" + kLetters + ".", "REDACTED."},
      {"PRIVATE glpat-" + kLetters.substr(10, 20) + ", x", "PRIVATE REDACTED, x"},
      {"glpat-abcde_fgh-ijklmnopqr.01.0w1x2y3z4.", "REDACTED."},
      {"slack xoxb-123456789012-1234567890123-abcDEF x", "slack REDACTED x"},
      {"xoxp-1234567890-abc", "REDACTED"},
      {"as AKIAIOSFODNN7ABCDEFG now", "as REDACTED now"},
      {"as AKIAIOSFODNNQABCDEFG now", "as REDACTED now"},
      {"ASIAIOSFODNN7ABCDEFG", "REDACTED"},
      {"?k=AIza" + kLetters.substr(0, 31) + "-_-x&y", "?k=REDACTED&y"},
      {"log_ghp_" + token36 + "_x", "log_REDACTED_x"},
  });
  expectStays({"ghp_", "ghp_short7", "ghp_" + token36.substr(0, 19), "xghp_" + token36, "github_pat_x",
               "glpat-", "glpat-short", "glpat-127.0.0.1-127.0.0.1-127.0.0.1", "xoxb-",
               "xoxb-without-digits-in-it", "AKIA", "AKIAIOSFODNN7ABCDEFGH", "akiaiosfodnn7abcdefg",
               "AKIAIOSFODNN7abcdefg", "AIza" + kLetters.substr(0, 34), "eyJunk and others",
               "Authentications and Antidisestablishmentarianism"});
}

TEST(RedactTokenTest, NumbersOfAccountsGoAndWellKnownOnesStay) {
  expectRows({
      {"owner S-1-5-21-1004336348-1177238915-682003330-1001 x", "owner {I}-1001 x"},
      {"HKU\\S-1-5-21-1004336348-1177238915-682003330-500_Classes", "HKU\\{I}-500_Classes"},
      {"s-1-5-21-1004336348-1177238915-682003330", "{I}"},
      {"S-1-12-1-1004336348-1177238915-682003330-4000000000.", "{I}."},
  });
  const std::string two =
      redacted("S-1-5-21-1004336348-1177238915-682003330-1001 S-1-5-21-1004336348-1177238915-682003330-1002");
  EXPECT_EQ(two.substr(0, two.find("-1001")), two.substr(two.find(' ') + 1, two.find("-1001")))
      << "one domain";
  expectStays({"S-1-5-32-544", "S-1-5-18", "S-1-5-21-1004336348-1177238915", "S-1-5-21-0-0-0-497",
               "S-1-5-21-a-b-c", "XS-1-5-21-1004336348-1177238915-682003330",
               "S-1-5-80-956008885-3418522649-1831038044-1853292631"});
}

TEST(RedactTokenTest, SerialNumbersWithoutAColonGo) {
  expectRows({
      {"Serial#: PF2ABC99 x", "Serial#: {I} x"},
      {"Serial #: PF2ABC99", "Serial #: {I}"},
      {"Serial# PF2ABC99\nPF2ABC99", "Serial# {I}\n{I}"},
      {"S/N PF2ABC99, x", "S/N {I}, x"},
      {"disk (s/n PF2ABC99)", "disk (s/n {I})"},
      {"serial number PF2ABC99 x", "serial number {I} x"},
      {"Service Tag 7XK2LM3", "Service Tag {I}"},
      {"IMEI 356938035643809 x", "IMEI {I} x"},
      {"IMSI: 262011234567890", "IMSI: {I}"},
      {"|  imei: '356938035643809'", "|  imei: '{I}'"},
      {"iccid=89490200001234567890", "iccid={I}"},
      {"ICCID 8949020000123456789F", "ICCID {I}"},
      {"imeisv: 3569380356438091", "imeisv: {I}"},
  });
  expectStays({"S/N ratio 12", "S/N 25.3 dB", "S/N 123456.7", "TCP/N PF2ABC99", "MS/N PF2ABC99",
               "Serial# of it", "Serial #1", "issue# PF2ABC99", "serial number mismatch2x",
               "serial number of PF2ABC99", "asset tag 12", "no IMEI known", "IMSI detach2", "user# 7",
               "the number PF2ABC99"});
}

TEST(RedactTokenTest, ACertificatesSerialNumberGoesWhereItStandsBelowItsName) {
  const std::string bytes = "06:4b:3d:4d:67:50:5b:7d:2c:ec:9f:ad:48:1f:cb:11:fb:4e:91:c8";
  expectRows({
      {"        Serial Number:\n            " + bytes + "\n        Signature",
       "        Serial Number:\n            {I}\n        Signature"},
      {"Serial Number: \r\n\t" + bytes, "Serial Number: \r\n\t{I}"},
      {"Serial Number:\n  06:4b:3d:4d\nserial=064B3D4D", "Serial Number:\n  {I}\nserial={I}"},
  });
  const std::string both =
      redacted("Serial Number:\n " + bytes + "\nserial=064B3D4D67505B7D2CEC9FAD481FCB11FB4E91C8");
  EXPECT_EQ(both.substr(16, 13), both.substr(both.size() - 13)) << both;
  expectStays({"Serial Number: 4097 (0x1001)", "Serial Number:\n" + bytes, "Serial Number:\n  06:4b:3d\n",
               "Serial Number:\n  " + bytes + ":\n", "Serial Number:\n  064b3d4d\n", "Version:\n  " + bytes});
}

TEST(RedactTokenTest, CredentialsOnCommandLinesGo) {
  expectRows({
      {"curl -u jdoe7:hunter2 https://127.0.0.1/x\njdoe7", "curl -u {U}:REDACTED https://127.0.0.1/x\n{U}"},
      {"curl -sSu 'jdoe7:hun ter' x", "curl -sSu '{U}:REDACTED' x"},
      {"curl -x p -U \"jdoe7:hunter\" x", "curl -x p -U \"{U}:REDACTED\" x"},
      {"curl --user jdoe7:hunter x", "curl --user {U}:REDACTED x"},
      {"curl --user=jdoe7:hunter x", "curl --user={U}:REDACTED x"},
      {"curl --proxy-user jdoe7:hunter x", "curl --proxy-user {U}:REDACTED x"},
      {"curl -u jdoe7@acme-corp.de:hunter x", "curl -u {U}@{H}.example:REDACTED x"},
      {"curl -u CORP\\jdoe7:hunter x", "curl -u {H}\\{U}:REDACTED x"},
      {"curl -u root:hunter x", "curl -u root:REDACTED x"},
      {"fetch --user jdoe7:hunter2 x", "fetch --user {U}:REDACTED x"},
  });
  const std::string secret(300000, 'q');
  EXPECT_EQ("curl -u root:REDACTED x", redacted("curl -u root:" + secret + " x"));
  expectStays({"curl -u root: x", "date -u +%H:%M", "diff -u old:x new:y", "run --user www-data:www-data x",
               "run --user 1000:1000 x", "rsync -u nas:/backup x", "curl -u $NAME:$WORD x", "-u:x",
               "tar -u x:y7", "curl -u https://localhost/ x"});
}

TEST(RedactTokenTest, MessagesOfALoginGo) {
  const std::string message = "PHNhbWxwOlJlc3BvbnNlIHhtbG5zOnNhbWxwPSJ1cm4%3D";
  expectRows({
      {"POST /acs SAMLResponse=" + message + "&RelayState=x", "POST /acs SAMLResponse=REDACTED&RelayState=x"},
      {"GET /sso?SAMLRequest=" + message + " HTTP/1.1", "GET /sso?SAMLRequest=REDACTED HTTP/1.1"},
      {"{\"SAMLResponse\": \"" + message + "\", \"a\": 1}", "{\"SAMLResponse\": \"REDACTED\", \"a\": 1}"},
      {"<input name=\"SAMLResponse\" value=\"" + message + "\"/>",
       "<input name=\"SAMLResponse\" value=\"REDACTED\"/>"},
      {"<SAMLResponse>\n    " + message + "\n</SAMLResponse>",
       "<SAMLResponse>\n    REDACTED\n</SAMLResponse>"},
  });
  expectStays({"SAMLResponse: signature of the message is valid", "SAMLResponse=none", "SAMLRequest received",
               "SAMLResponse: invalid", "SAMLResponse: org.freedesktop.NetworkManager.Settings",
               "Response=" + message, "{\"SAMLResponse\": \"is not signed by anybody\"}"});
}

const std::string kKeyBody =
    "AAAAB3NzaC1yc2EAAAABIwAAAIEA1on8gxCGJJWSRT4uOrR13mUaUk0hRf4RzxSZ1zRb\n"
    "YYFw8pfGesIFoEuVth4HKyF8k1y4mRUnYHP1XNMNMJl1JcEArC2asV8sHf6zSPVffozZ\n";

TEST(RedactTokenTest, KeysInTheirOtherBlocksGo) {
  expectRows({
      {"---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"2048-bit, jdoe7@acme-corp.de\"\n" + kKeyBody +
           "Zz09\n---- END SSH2 ENCRYPTED PRIVATE KEY ----\nbehind\n",
       "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"2048-bit, "
       "{U}@{H}.example\"\nREDACTED\nREDACTED\n"
       "REDACTED\n---- END SSH2 ENCRYPTED PRIVATE KEY ----\nbehind\n"},
      {"PuTTY-User-Key-File-3: ssh-rsa\nEncryption: none\nPublic-Lines: 1\nAAAA\nPrivate-Lines: 3\n" +
           kKeyBody + "Zz09\nPrivate-MAC: 0123456789abcdef0123456789abcdef01234567\n" + kKeyBody,
       "PuTTY-User-Key-File-3: ssh-rsa\nEncryption: none\nPublic-Lines: 1\nAAAA\nPrivate-Lines: 3\nREDACTED\n"
       "Private-MAC: 0123456789abcdef0123456789abcdef01234567\n" +
           kKeyBody},
      {"Private-Lines: 1\r\n" + kKeyBody.substr(0, 60) + "\r\nPrivate-MAC: 0",
       "Private-Lines: 1\r\nREDACTED\r\nPrivate-MAC: 0"},
      {"{\"key\": \"Private-Lines: 1\\n" + kKeyBody.substr(0, 60) + "\\nPrivate-MAC: 0\"}",
       "{\"key\": \"Private-Lines: 1\\nREDACTED\\nPrivate-MAC: 0\"}"},
      {"-----begin rsa private key-----\n" + kKeyBody + "-----end rsa private key-----\nbehind",
       "-----begin rsa private key-----\nREDACTED\n-----end rsa private key-----\nbehind"},
      {"-----BEGIN Private Key-----\n" + kKeyBody + "-----END Private Key-----\n",
       "-----BEGIN Private Key-----\nREDACTED\n-----END Private Key-----\n"},
  });
  std::string lines = "Private-Lines: 70\n";
  for (int i = 0; i < 35; ++i) {
    lines += kKeyBody;
  }
  const std::string result = redacted(lines + "Private-MAC: 0123456789abcdef0123456789abcdef01234567\n");
  EXPECT_THAT(result, Not(HasSubstr("AAAAB3"))) << "more lines than are looked at at once";
  EXPECT_THAT(result, HasSubstr("\nPrivate-MAC: 0123456789abcdef0123456789abcdef01234567\n"));
  expectStays({"---- BEGIN SSH2 PUBLIC KEY ----\n" + kKeyBody + "---- END SSH2 PUBLIC KEY ----\n",
               "-----begin public key-----\n" + kKeyBody + "-----end public key-----\n",
               "Private-Lines: 3\nwords of something else\n", "Private-Lines: none\n", "Private-Lines: 2",
               "---- BEGIN of a list ----\n" + kKeyBody, "---- words ----"});
}

TEST(RedactTokenTest, AddressesInTheKernelsTablesGo) {
  expectMatches("2a028071000000000000000000000017 02 40 00 80     eth0\n",
                "3fff[0-9a-f]{28} 02 40 00 80     eth0\n");
  expectMatches("x\nfe80000000000000021b21fffe3a4f99 102 40 20 80   wlan0\n",
                "x\nfe8000000000000000005efffe[0-9a-f]{6} 102 40 20 80   wlan0\n");
  const std::string zeros(32, '0');
  expectMatches(
      zeros + " 00 " + zeros + " 00 2a028071000000000000000000000001 00000400 00000001 00000000 x eth0\n",
      zeros + " 00 " + zeros + " 00 3fff[0-9a-f]{28} 00000400 00000001 00000000 x eth0\n");
  EXPECT_EQ(redacted("2a028071000000000000000000000017 02 40 00 80     eth0\n").substr(0, 4),
            redacted("2a02:8071::17").substr(0, 4));
  expectStays({"00000000000000000000000000000001 01 80 10 80       lo\n",
               "fe800000000000000000000000000001 02 40 20 80     eth0\n",
               "2a028071000000000000000000000017  file.tar\n", "2a028071000000000000000000000017 02 40\n",
               "md5 2a028071000000000000000000000017 02 40 00 80     eth0\n",
               "d41d8cd98f00b204e9800998ecf8427e 02 40 00 80     eth0\n"});
}

TEST(RedactTokenTest, HostsOfSharesWithoutADotGo) {
  expectRows({
      {"\\\\fs7\\share\\x and fs7", "\\\\{H}\\share\\x and {H}"},
      {"open \\\\fileserver\\data$", "open \\\\{H}\\data$"},
      {"\"\\\\\\\\nas\\\\share\\\\x\"", "\"\\\\\\\\{H}\\\\share\\\\x\""},
      {"path=\\\\SRV\\share", "path=\\\\{H}\\share"},
      {"fileserver:/export on /mnt type nfs4 (rw)", "{H}:/export on /mnt type nfs4 (rw)"},
      {"fs7:/export /mnt nfs defaults 0 0\nfs7", "{H}:/export /mnt nfs defaults 0 0\n{H}"},
      {"fileserver:/export  1024 512 512 50% /mnt", "{H}:/export  1024 512 512 50% /mnt"},
      {"mount -t nfs fileserver:/export /mnt", "mount -t nfs {H}:/export /mnt"},
  });
  expectStays({"\\\\server\\text", "\\\\localhost\\c$", "\\\\.\\pipe\\x", "\"\\\\n\\\\nword\"",
               "\\\\nfoo\\\\nbar", "x\\\\fs7\\share", "\\\\x1b\\name", "\\\\033\\name", "\\\\d\\w",
               "\\\\word", "\\\\\\fs7\\share", "PATH=/usr/bin:/bin", "data:/var/lib/x", "root:/root:/bin/sh",
               "-v data:/export x", "see conf:/etc/nfs.conf", "file:/etc/x type nfsd?",
               "/srv:/export type nfs"});
}

TEST(RedactTokenTest, ANameWithItsAddressBehindItIsAHosts) {
  expectMatches("PING fileserver (84.17.52.3) 56(84) bytes of data.\n--- fileserver ping statistics ---",
                "PING host-.{10} \\(24[0-7]\\.[0-9.]+\\) 56\\(84\\) bytes of data.\n--- host-.{10} ping .*");
  expectMatches("traceroute to fs7 (84.17.52.3), 30 hops max, fs7",
                "traceroute to host-.{10} \\(24.*, host-.{10}");
  expectMatches("64 bytes from gate (2a02:8071::17): icmp_seq=1",
                "64 bytes from host-.{10} \\(3fff:.*\\): icmp.*");
  expectStays({"PING localhost (127.0.0.1) 56(84)", "PING of it (x)", "to eth0 (127.0.0.1)", "from a (b)",
               "to words (1.2)", "ping gate (127.0.0.1)", "PING 127.0.0.1 (127.0.0.1) 56(84)"});
}

TEST(RedactTokenTest, AddressesThatAreJoinedToWordsGo) {
  expectMatches("peer_84.17.52.9 up", "peer_24[0-7]\\.[0-9.]+ up");
  expectMatches("x_ip_84.17.52.9.log", "x_ip_24[0-7]\\.[0-9]+\\.[0-9]+\\.[0-9]+\\.log");
  expectMatches("IP84.17.52.3, x", "IP24[0-7]\\.[0-9.]+, x");
  expectMatches("addr10.1.2.3:443", "addr250\\.[0-9.]+:443");
  expectMatches("84.17.52.12ms", "24[0-7]\\.[0-9]+\\.[0-9]+\\.[0-9]+ms");
  expectMatches("from 10.1.2.3port 443", "from 250\\.[0-9]+\\.[0-9]+\\.[0-9]+port 443");
  expectStays({"vpn_5.1.2.42", "client_5.1.2.42-1", "peer_5.1.2.42.deb", "5.1.2.42rc1", "5.1.2.42msi",
               "v5.1.2.42", "lib5.1.2.42", "IP4.DOMAIN", "ip5.1.2", "IP127.0.0.1", "skip5.1.2.42",
               "peer_127.0.0.1", "upgrade_to_5.1.2.42"});
}

// Texts made of these forms: none may change on a second pass or by where it is cut.
TEST(RedactTokenTest, RandomTextsOfTokensAreRedactedOnceAndForAll) {
  const std::vector<std::string> parts = {"ghp_",
                                          "xoxb-",
                                          "AKIA",
                                          "AIza",
                                          "glpat-",
                                          "github_pat_",
                                          kLetters.substr(0, 36),
                                          "IOSFODNN7ABCDEFG",
                                          "S-1-5-21-",
                                          "1004336348-",
                                          "682003330",
                                          "Serial#",
                                          "S/N",
                                          "IMEI",
                                          "PF2ABC99",
                                          "356938035643809",
                                          "curl ",
                                          "-u ",
                                          "--user ",
                                          "jdoe7",
                                          ":",
                                          "hunter2",
                                          "SAMLResponse",
                                          "=",
                                          "PHNhbWxwOlJlc3BvbnNlIHhtbG5zOnNhbWxwPSJ1cm4",
                                          "\n",
                                          " ",
                                          "\"",
                                          "'",
                                          "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\n",
                                          "---- END SSH2 ENCRYPTED PRIVATE KEY ----\n",
                                          "-----begin rsa private key-----",
                                          "-----end rsa private key-----",
                                          "Private-Lines: 2\n",
                                          kKeyBody,
                                          "Zz09",
                                          "2a028071000000000000000000000017",
                                          " 02 40 00 80     eth0\n",
                                          "\\",
                                          "\\\\",
                                          "fs7",
                                          "share",
                                          ":/export",
                                          " type nfs ",
                                          "mount ",
                                          "PING ",
                                          "to ",
                                          "(84.17.52.3)",
                                          "peer",
                                          "_",
                                          "IP",
                                          "84.17.52.3",
                                          "ms",
                                          "port",
                                          "@",
                                          "acme-corp.de",
                                          "/",
                                          "-",
                                          ".",
                                          ",",
                                          "REDACTED",
                                          "&",
                                          "%3D",
                                          "{",
                                          "}"};
  test::expectDrawnTextsRedactedOnceAndForAll(parts, 77, 5000, 15);
}

}  // namespace
}  // namespace halvo
