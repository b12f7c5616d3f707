// Tables of texts as programs write them, with what they hold that has to go, and of texts like them that
// stay. Each that goes is looked at again: nothing of it is found anew.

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

constexpr char kKey1[] = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
constexpr char kKey2[] = "/TrBzFeAoFwT7ZEB0AWrsCNVcAgRlDGSGVlCvLWqHG8=";

TEST(RedactPhraseTest, SecretsOfTunnelsGo) {
  expectRows({
      {"PUSH_REPLY,route 1,auth-token SESS_ID_abcDEF123,ping 10",
       "PUSH_REPLY,route 1,auth-token REDACTED,ping 10"},
      {"<auth-user-pass>\njdoe7\nZq8xWm3TbV\n</auth-user-pass>",
       "<auth-user-pass>\n{U}\nREDACTED\n</auth-user-pass>"},
      {"<auth-user-pass>\r\njdoe7\r\nall words of it\r\n</auth-user-pass>",
       "<auth-user-pass>\r\n{U}\r\nREDACTED\r\n</auth-user-pass>"},
      {"IPSec ID acmegroup\nIPSec secret hunter\nXauth username jdoe7\nXauth password hunter two",
       "IPSec ID acmegroup\nIPSec secret REDACTED\nXauth username {U}\nXauth password REDACTED"},
      {"IPSec obfuscated secret 27A0B1FF", "IPSec obfuscated secret REDACTED"},
      {"MANAGEMENT: CMD 'password \"Auth\" \"hunter2\"'", "MANAGEMENT: CMD 'password \"Auth\" \"REDACTED\"'"},
      {"MANAGEMENT: CMD 'username \"Auth\" \"jdoe7\"'", "MANAGEMENT: CMD 'username \"Auth\" \"{U}\"'"},
      {"password \"Private Key\" hunter2\n", "password \"Private Key\" REDACTED\n"},
      {"webvpn=1A2B@12@3; path=/", "webvpn=REDACTED; path=/"},
      {"DSID=abcd; SVPNCOOKIE=q-w; x=1", "DSID=REDACTED; SVPNCOOKIE=REDACTED; x=1"},
  });
  expectStays({"auth-token expired", "auth-token is renewed", "auth-user-pass login.txt", "the secret is out",
               "<auth-user-pass>login.txt</auth-user-pass>", "password required pam_unix.so",
               "password [success=1 default=ignore] pam_unix.so", "password\trequisite pam_deny.so",
               "IPSec gateway mode", "webvpn enabled", "password \"changed\" again",
               "set(password \"some words of it\")"});
}

TEST(RedactPhraseTest, KeysOfASharedSecretFileGo) {
  expectRows({
      {": PSK \"correct horse\"", ": PSK \"REDACTED\""},
      {"%any : PSK 0sFpZAZqEN6Ti9sqt4ZP5EWcqx", "%any : PSK REDACTED"},
      {"jdoe7 : EAP \"hunter2\"\nby jdoe7", "{U} : EAP \"REDACTED\"\nby {U}"},
      {"jdoe7 : XAUTH \"hunter2\"", "{U} : XAUTH \"REDACTED\""},
  });
  expectStays(
      {"method : EAP MSCHAPV2", "key_mgmt=WPA-PSK WPA-EAP", "peer wants EAP \"md5\"", "type: PSK mode"});
}

TEST(RedactPhraseTest, KeysOfATunnelsStateGo) {
  const std::string key1 = kKey1;
  const std::string key2 = kKey2;
  expectRows({
      {"wg0\t" + key1 + "\t" + key2 + "\t51820\toff\n", "wg0\tREDACTED\t" + key2 + "\t51820\toff\n"},
      {key2 + "\t" + key1 + "\t51820\toff\n", "REDACTED\t" + key1 + "\t51820\toff\n"},
      {"wg0\t" + key1 + "\t" + key2 + "\t(none)\t0.0.0.0/0\t0\t1\t2\toff\n",
       "wg0\t" + key1 + "\tREDACTED\t(none)\t0.0.0.0/0\t0\t1\t2\toff\n"},
  });
  expectStays({"wg0\t" + key1 + "\t(none)\t127.0.0.1:51820\t0.0.0.0/0\t0\t1\t2\toff\n", "public key: " + key1,
               key1 + " " + key2, "a\t" + key1.substr(1) + "\t" + key2 + "\t51820\toff\n"});
}

TEST(RedactPhraseTest, KeysOfWirelessNetworksGo) {
  expectRows({
      {"    wpa-ssid Does Nest\n    wpa-psk correct horse\n", "    wpa-ssid {W}\n    wpa-psk REDACTED\n"},
      {"wifi-sec.psk:    hunter2x", "wifi-sec.psk:    REDACTED"},
      {"wifi-sec.wep-key0: 1234567890", "wifi-sec.wep-key0: REDACTED"},
      {"psk \"correct horse\"", "psk \"REDACTED\""},
      {"passphrase hunter22", "passphrase REDACTED"},
      {"DTLS-PSK: 8f3a8f3a8f3a8f3a\ntls_psk=8f3a8f3a8f3a8f3a\ndtlsPsk: \"8f3a8f3a\"",
       "DTLS-PSK: REDACTED\ntls_psk=REDACTED\ndtlsPsk: \"REDACTED\""},
      {"bindpw hunter\nbind_pw=hunter\npw=hunter", "bindpw REDACTED\nbind_pw=REDACTED\npw=REDACTED"},
  });
  expectStays({"wifi-sec.psk-flags: 0", "key_mgmt: WPA-PSK SAE", "the wpa-psk of it", "passphrase wanted",
               "psk mismatch 15 times", "ike-psk: enabled",
               "** libgnutls: rsa-psk: corrected memory leak of it", "WPA2-PSK: yes"});
}

TEST(RedactPhraseTest, KeysInPemUnderAllTheirNamesGo) {
  for (const std::string name :
       {"OpenVPN tls-crypt-v2 client key", "OpenVPN Static key V1", "EC PRIVATE KEY"}) {
    EXPECT_EQ("-----BEGIN " + name + "-----\nREDACTED\n-----END " + name + "-----\n",
              redacted("-----BEGIN " + name + "-----\n6acef03f62675b4b1bbd03e53b187727\n-----END " + name +
                       "-----\n"));
  }
  const std::string other = "\n6acef03f62675b4b1bbd03e53b187727 is no part of it";
  expectRows({{"-----BEGIN PRIVATE KEY-----MIIEvQIBADANBgkqhkiG9w0BAQEF-----END PRIVATE KEY-----" + other,
               "-----BEGIN PRIVATE KEY-----REDACTED-----END PRIVATE KEY-----" + other}});
  expectStays(
      {"-----BEGIN OpenVPN tls-crypt-v2 notes-----\n6acef03f62675b4b1bbd03e53b187727\n-----END x-----\n"});
}

TEST(RedactPhraseTest, SecretsInElementsGo) {
  expectRows({
      {"<password><![CDATA[a<b]c]]></password>", "<password><![CDATA[REDACTED]]></password>"},
      {"<password>\n  <![CDATA[hunter2]]>\n</password>", "<password>\n  <![CDATA[REDACTED]]>\n</password>"},
      {"<entry key=\"password\">hunter2</entry>", "<entry key=\"password\">REDACTED</entry>"},
      {"<entry type=\"x\" key=\"password\" y=\"z\">hunter2</entry>",
       "<entry type=\"x\" key=\"password\" y=\"z\">REDACTED</entry>"},
      {"<Property Name=\"Password\">hunter2</Property>", "<Property Name=\"Password\">REDACTED</Property>"},
      {"<item id='password'>hunter2</item>", "<item id='password'>REDACTED</item>"},
      {"<property name=\"password\">\n <value>hunter2</value></property>",
       "<property name=\"password\">\n <value>REDACTED</value></property>"},
      {"<entry key=\"password\"><![CDATA[hunter2]]></entry>",
       "<entry key=\"password\"><![CDATA[REDACTED]]></entry>"},
      {"<entry key=\"username\">jdoe7</entry>", "<entry key=\"username\">{U}</entry>"},
  });
  expectStays({"<password><![CDATA[]]></password>", "<entry key=\"size\">hunter2</entry>",
               "<label for=\"password\">Words</label>", "<a name=\"password\">Words</a>",
               "<h2 id=\"password\">Words</h2>", "<item id=\"password\"/>Words<b/>",
               "<item id=\"password\"><description>Words</description></item>",
               "<x password=\"\">Words</x>"});
}

TEST(RedactPhraseTest, SecretsInMembersOfObjectsGo) {
  expectRows({
      {"{\"name\":\"password\",\"value\":\"hunter2\",\"n\":1}",
       "{\"name\":\"password\",\"value\":\"REDACTED\",\"n\":1}"},
      {"{\"name\": \"password\",\n  \"value\": \"hunter2\"}",
       "{\"name\": \"password\",\n  \"value\": \"REDACTED\"}"},
      {"{\\\"name\\\":\\\"token\\\",\\\"value\\\":\\\"hunter2\\\"}",
       "{\\\"name\\\":\\\"token\\\",\\\"value\\\":\\\"REDACTED\\\"}"},
      {"{\"key\":\"Cookie\",\"value\":\"a=b; c=d\"}", "{\"key\":\"Cookie\",\"value\":\"REDACTED\"}"},
      {"{\"passwords\":[\"hunter2\"],\"n\":[1]}", "{\"passwords\":[\"REDACTED\"],\"n\":[1]}"},
      {"\"secrets\": [\n \"a b\",\n 'c'\n]", "\"secrets\": [\n \"REDACTED\",\n 'REDACTED'\n]"},
      {"{\"password\":[\"hunter2\",\"hunter3\"]}", "{\"password\":[\"REDACTED\",\"REDACTED\"]}"},
      {"{\"pin\":4711,\"a\":\"hello\"}", "{\"pin\":\"REDACTED\",\"a\":\"hello\"}"},
      {"{\"password\":12345,\"a\":[1,2]}", "{\"password\":\"REDACTED\",\"a\":[1,2]}"},
  });
  expectStays({"{\"name\":\"size\",\"value\":\"hunter2\"}", "{\"type\":\"password\",\"value\":\"hunter2\"}",
               "{\"name\":\"password\",\"title\":\"Words\"}", "[\"password\",\"value\"]",
               "{\"tokens\":[1,2]}", "{\"passwords\":[]}", "tokens: 3", "{\"passwords\":[\"\"]}"});
  const std::string secret(300000, 'q');
  EXPECT_EQ("{\"passwords\":[\"REDACTED\"], x", redacted("{\"passwords\":[\"" + secret + "\"], x"));
}

TEST(RedactPhraseTest, UsersInSentencesAndListsGo) {
  for (const std::string text : {"failed for username 'jdoe7' now",
                                 "user 'jdoe7' is unknown",
                                 "for user \"jdoe7\"",
                                 "User <jdoe7> IP <x>",
                                 "Failed password for invalid user jdoe7 from 127.0.0.1 port 22",
                                 "Disconnected from authenticating user jdoe7 127.0.0.1 port 22 [preauth]",
                                 "User jdoe7 logged out",
                                 "CRON[12]: (jdoe7) CMD (x)",
                                 "/run/media/jdoe7/x",
                                 "/var/mail/jdoe7",
                                 "permissions=user:jdoe7:;",
                                 "connection.permissions: user:jdoe7:",
                                 "identity=\"jdoe7\"",
                                 "802-1x.identity: jdoe7",
                                 "subject=C = DE, CN = jdoe7",
                                 "subject= /O=x/CN=jdoe7/x=y",
                                 "CN=jdoe7,O=x",
                                 "added 'identity' value 'jdoe7'",
                                 "ACME7\\jdoe7 logged on",
                                 "{\"u\":\"ACME7\\\\jdoe7\"}"}) {
    const std::string result = redacted(text + "\nby jdoe7.");
    EXPECT_THAT(result, Not(HasSubstr("jdoe7"))) << text;
    EXPECT_THAT(result, Not(HasSubstr("ACME7"))) << text;
    EXPECT_EQ(result, redacted(result)) << text;
  }
}

TEST(RedactPhraseTest, UsersGoWhole) {
  expectRows({
      {"user=jane7@acme-corp x", "user={U}@{H} x"},
      {"user=jane7@localhost x", "user={U}@localhost x"},
      {"user=o'brien7 x", "user={U} x"},
      {"jane.doe:*:501:20:Jane Doe:/Users/jane.doe:/bin/zsh\nby Jane Doe",
       "{U}:*:501:20:{U}:/Users/{U}:/bin/zsh\nby {U}"},
      {"jane:********:501:20::0:0:Jane Doe:/Users/jane:/bin/zsh",
       "{U}:********:501:20::0:0:{U}:/Users/{U}:/bin/zsh"},
      {"subject=CN = Jane Doe, O = x", "subject=CN = {U}, O = x"},
      {"ACME\\jane", "{H}\\{U}"},
  });
}

// The second word of a name stayed, and what stands in brackets behind it; and computers of several words.
TEST(RedactPhraseTest, NamesOfSeveralWordsGoWhole) {
  expectRows({
      {"      User Name: Bruno Sattler (bruno.sattler)\nby Bruno Sattler, bruno.sattler",
       "      User Name: {U} ({U})\nby {U}, {U}"},
      {"  User Name: Bruno (bruno7)", "  User Name: {U} ({U})"},
      {"  User Name: Karl von Meier (kvm)", "  User Name: {U} ({U})"},
      {"Username: Karl Meier\r\nby Karl Meier", "Username: {U}\r\nby {U}"},
      {"Username: jane7 (local)", "Username: {U} (local)"},
      {"X_USERNAME: Some7 Re-use Protocol (SRP)\nSRP Re-use",
       "X_USERNAME: {U} Re-use Protocol (SRP)\nSRP Re-use"},
      {"Username: jane7 with them", "Username: {U} with them"},
      {"  Computer Name: Friedas iMac\non Friedas iMac", "  Computer Name: {H}\non {H}"},
      {"ComputerName : Frieda\u2019s MacBook Pro (2)", "ComputerName : {H}"},
      {"<key>ComputerName</key>\n<string>Elisas MacBook Pro</string>",
       "<key>ComputerName</key>\n<string>{H}</string>"},
      {"\"ComputerName\": \"Elisas MacBook Pro\", x", "\"ComputerName\": \"{H}\", x"},
      {"Computer Name: nb7 is up", "Computer Name: {H} is up"},
      {"COMPUTERNAME=NB7", "COMPUTERNAME={H}"},
      {"Computer Name . . . . : NB7", "Computer Name . . . . : {H}"},
  });
  expectStays({"Username: Permission Denied", "Username: Your login (required)",
               "User Name: System Administrator (root)", "Username: Not Configured",
               "Computer name: could not be determined", "Computer Name: Not Set",
               "Computer Name: Mac mini\nMac mini", "Computer name: Error: no such file",
               "Computer name: the one that it has"});
}

TEST(RedactPhraseTest, WordsThatOnlyStandLikeUsersStay) {
  expectStays({"user 'not found'",
               "user 'root' exists",
               "the user <name>",
               "user <jdoe7> of a manual",
               "Creating user 'polkitd' (User for polkitd) with UID 996 and GID 996.",
               "User logged in",
               "identity: a matter of taste",
               "identity file /etc/ssh/x",
               "user::rwx",
               "std::user:jane::x",
               "issuer=CN = Acme Root CA",
               "CN=ISRG Root X1",
               "cn: words",
               "_www:*:70:70:World Wide Web Server:/Library:/bin/sh",
               "polkitd:x:996:996:User for polkitd:/:/usr/sbin/nologin",
               "nobody:*:-2:-2:Unprivileged User:/var:/x",
               "ERROR\\nfailed7 x",
               "OK\\tjdoe7",
               "HKLM\\Software",
               "C:\\jdoe7\\x",
               "FOO\\bar(",
               "it's user's choice",
               "BUILTIN\\Users"});
}

// A package's description: "(systemd --user integration)" made a user of a word.
TEST(RedactPhraseTest, AnOptionWithoutAValueTeachesNoUser) {
  for (const std::string text :
       {"dbus-user-session (systemd --user integration)", "systemctl --user start x",
        "pip install --user wheels", "the --user option", "see --user manager)", "journalctl --user unit"}) {
    EXPECT_EQ(text + "\nintegration start wheels option manager unit",
              redacted(text + "\nintegration start wheels option manager unit"));
  }
  EXPECT_EQ("curl --user {U} x\n{U}", labelled(redacted("curl --user jdoe7 x\njdoe7")));
}

TEST(RedactPhraseTest, IdsBehindTheirNamesGo) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  expectRows({
      {"      Serial Number (system): C02ABC99XYZ", "      Serial Number (system): {I}"},
      {"S/N: PF2ABC99 x", "S/N: {I} x"},
      {"s/n=PF2ABC99", "s/n={I}"},
      {"Service Tag: 7XK2LM3", "Service Tag: {I}"},
      {"ID_SERIAL=Acme_SSD_S4EWNX0N1\nID_SERIAL_SHORT=S4EWNX0N1", "ID_SERIAL={I}\nID_SERIAL_SHORT={I}"},
      {"E: ID_FS_UUID=A1B2-C3D4", "E: ID_FS_UUID={I}"},
      {"-- Boot " + id + " --\n" + id, "-- Boot {I} --\n{I}"},
      {" -1 " + id + " Sun 2026-03-15 10:42:07 CET", " -1 {I} Sun 2026-03-15 10:42:07 CET"},
      {"/var/log/journal/" + id + "/system.journal", "/var/log/journal/{I}/system.journal"},
      {"==> /etc/machine-id <==\n" + id, "==> /etc/machine-id <==\n{I}"},
  });
  expectStays({"Serial Number (system): unknown", "S/N ratio: 12", "TCP/N: 1234567", "Service Tag: none",
               "ID_SERIAL=Linux_6.1.0_xhci-hcd_xHCI_Host", "ID_SERIAL_SHORT=0000:00:14.0", "md5 " + id,
               id + "  file.tar.gz", "-- Boot 00000000000000000000000000000000 --", "12 " + id + " file"});
}

TEST(RedactPhraseTest, DomainsWithoutADotGo) {
  expectRows({
      {"search acmeint corp.acme.de\nnameserver 127.0.0.53\n",
       "search {H} {H}.{H}.example\nnameserver 127.0.0.53\n"},
      {"nameserver 127.0.0.53\ndomain acmeint\nacmeint", "nameserver 127.0.0.53\ndomain {H}\n{H}"},
      {"search acmeint\n", "search {H}\n"},
      {"        DNS Domain: ~. acmeint ~corp7\nacmeint", "        DNS Domain: ~. {H} ~{H}\n{H}"},
      {"IP4.DOMAIN[1]:    acmeint\nIP4.SEARCHES[1]: acmeint", "IP4.DOMAIN[1]:    {H}\nIP4.SEARCHES[1]: {H}"},
      {"  search domain[0] : acmeint", "  search domain[0] : {H}"},
      {"search corp.acme.de acmeint\n", "search {H}.{H}.example {H}\n"},
      {"dhcp-option DOMAIN acmeint,x", "dhcp-option DOMAIN {H},x"},
      {"dhcp-option DOMAIN acmeint\n", "dhcp-option DOMAIN {H}\n"},
      {"option domain-name \"acmeint\";", "option domain-name \"{H}\";"},
      {"X-CSTP-Default-Domain: acmeint", "X-CSTP-Default-Domain: {H}"},
      {"dns-search=acmeint;corpint;\n", "dns-search={H};{H};\n"},
  });
  expectStays({"search for it\n", "search results.\n", "domain name\n", "a domain acmeint\n",
               "dhcp-option DNS x7", "(acmeint) CMDS x", "DNS Domain: ~.",
               "DNS Domain: could neither be found nor asked for", "login[812]: words of it",
               "search domain[0] : --", "  search acmeint\n"});
}

TEST(RedactPhraseTest, ShortNamesOfHostsGo) {
  expectRows({
      {"remote vpn-acme 1194 udp\n", "remote {H} 1194 udp\n"},
      {"  remote acmegate 1194\nacmegate", "  remote {H} 1194\n{H}"},
      {"remote vpn-acme\n", "remote {H}\n"},
      {"org.gnome.system.proxy.http host 'proxy7'", "org.gnome.system.proxy.http host '{H}'"},
      {"option host-name \"nb-jd-44\";", "option host-name \"{H}\";"},
      {"no_proxy=localhost,127.0.0.1,10.0.0.0/8,.acme.de,intranet7 x",
       "no_proxy=localhost,127.0.0.1,250.0.0.0/8,.{H}.example,{H} x"},
      {"export NO_PROXY=\"intranet7, files7\"", "export NO_PROXY=\"{H}, {H}\""},
  });
  expectStays({"remote access 1194 times\n", "the remote acmegate 1194\n", "remote access\n",
               "remote 127.0.0.1 1194\n", "host 'not found'", "no_proxy=localhost,127.0.0.1",
               "no_proxy=", "no_proxy=*"});
  EXPECT_THAT(redacted("no_proxy=10.1.2.3,intranet7,[2a02:8071::17],x7"), Not(HasSubstr("2a02")));
}

TEST(RedactPhraseTest, WirelessNetworksOfManagersGo) {
  expectRows({
      {"Config: added 'ssid' value 'DoesNest'\nDoesNest", "Config: added 'ssid' value '{W}'\n{W}"},
      {"\tssid Does Nest 5G\n\ttype managed", "\tssid {W}\n\ttype managed"},
      {"with SSID 'Does Nest' now", "with SSID '{W}' now"},
      {"GENERAL.CONNECTION:                     DoesNest", "GENERAL.CONNECTION:                     {W}"},
      {"auto-activating connection 'DoesNest' (x)", "auto-activating connection '{W}' (x)"},
      {"Current Wi-Fi Network: Does Nest", "Current Wi-Fi Network: {W}"},
      {"(wifi) access point 'Does Nest' has security\nDoes Nest",
       "(wifi) access point '{W}' has security\n{W}"},
      {"to wireless network \"Does Nest\".", "to wireless network \"{W}\"."},
      {"to Wi-Fi network 'DoesNest' now", "to Wi-Fi network '{W}' now"},
      {"en0: SSID DoesNest5 BSSID 02:00:5e:00:00:01", "en0: SSID {W} BSSID 02:00:5e:00:00:01"},
      {"SSID Does Nest BSSID 02:00:5e:00:00:01", "SSID {W} BSSID 02:00:5e:00:00:01"},
  });
  // The rest of the line was lost with it.
  expectRows({
      {"info, ssid: DoesNest, bss: x, signal: -60\nDoesNest", "info, ssid: {W}, bss: x, signal: -60\n{W}"},
      {"ssid: DoesNest6  signal: -60 dBm", "ssid: {W}  signal: -60 dBm"},
      {"ssid: Does Nest freq=5180", "ssid: {W} freq=5180"},
      {"ssid: Does Nest, below\nDoes Nest, below", "ssid: {W}\n{W}"},
      {"SSID: Does: Nest", "SSID: {W}"},
      {"ssid: \"Does, net: x\", y", "ssid: \"{W}\", y"},
  });
  expectStays({"GENERAL.CONNECTION:  --", "GENERAL.CONNECTION:  Wired connection 1",
               "GENERAL.CONNECTION: docker0", "connection 'tun0'", "the ssid is hidden", "ssid (null)",
               "the access point has a name", "access point \"\"", "en0: SSID BSSID x", "SSID (null) BSSID x",
               "en0: SSID for its BSSID\n", "an SSID for BSSID x", "lost connection \"\""});
}

// Texts made of what begins and ends such values: none may change on a second pass or by where it is cut.
TEST(RedactPhraseTest, RandomTextsOfPhrasesAreRedactedOnceAndForAll) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::vector<std::string> parts = {"user",
                                          "username ",
                                          "'",
                                          "\"",
                                          "jane",
                                          "jdoe7",
                                          "CORP",
                                          "\\",
                                          "CN = ",
                                          "Jane Doe",
                                          ",",
                                          " ",
                                          "\n",
                                          "\t",
                                          "search ",
                                          "domain ",
                                          "acmeint",
                                          "nameserver ",
                                          "no_proxy=",
                                          "DNS Domain: ",
                                          "[0]",
                                          ": ",
                                          "=",
                                          "10.1.2.3",
                                          "fd12:3456::1",
                                          "~",
                                          ".",
                                          "acme.de",
                                          "remote ",
                                          "vpn-acme",
                                          "1194",
                                          "auth-token ",
                                          "SESS_ID_x1",
                                          "wpa-psk ",
                                          "hunter22",
                                          ": PSK ",
                                          "0s",
                                          "EAP ",
                                          "<auth-user-pass>",
                                          "</auth-user-pass>",
                                          "<entry key=",
                                          "password",
                                          ">",
                                          "<",
                                          "<![CDATA[",
                                          "]]>",
                                          "</entry>",
                                          "{\"name\":",
                                          "\"value\":",
                                          "\"passwords\":",
                                          "[",
                                          "]",
                                          "}",
                                          "-- Boot ",
                                          id,
                                          "/journal/",
                                          "S/N",
                                          "Serial Number ",
                                          "(system)",
                                          "ssid ",
                                          "value ",
                                          "Does Nest",
                                          "GENERAL.CONNECTION",
                                          "connection ",
                                          "REDACTED",
                                          "User <",
                                          "for invalid user ",
                                          " from ",
                                          "host ",
                                          "jane:*:501:20:Jane:",
                                          "@",
                                          "/",
                                          "--user ",
                                          "permissions=user:",
                                          "identity",
                                          kKey1,
                                          kKey2,
                                          "51820",
                                          "\xc3\xbc",
                                          "\x1b[31m",
                                          "Auth",
                                          "-",
                                          "_",
                                          "DSID",
                                          ";",
                                          "IPSec secret ",
                                          "XAUTH "};
  test::expectDrawnTextsRedactedOnceAndForAll(parts, 20261122, 1500, 19);
}

}  // namespace
}  // namespace halvo
