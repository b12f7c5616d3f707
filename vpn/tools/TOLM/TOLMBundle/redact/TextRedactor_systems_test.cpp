// Names and ids as tools and logs of Windows, macOS and others write them, and texts like them that stay.
// Each that goes is looked at again: nothing of it is found anew.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpn/tools/TOLM/TOLMBundle/redact/RedactText_test.h"

namespace halvo {
namespace {

using test::expectRows;
using test::expectStays;
using test::redacted;

// Names behind a backslash stayed where their first letter is one of an escape's too.
TEST(AccountTest, ADomainsUserGoesWhateverLetterIsBehindTheBackslash) {
  for (const std::string name : {"aundrup", "bjornsen", "eskelinen", "farsund", "vestergaard", "xiaoping",
                                 "ulvestad", "xaverb", "lundqvist"}) {
    expectRows({{"user KORBACH\\" + name + " ok", "user {H}\\{U} ok"}});
  }
  expectRows({
      {"The user KORBACH\\nystromk dialed a connection named x which has failed. nystromk",
       "The user {H}\\{U} dialed a connection named x which has failed. {U}"},
      {"\tSecurity ID:\t\tKORBACH\\tessierm\r\n\tAccount Name:\t\ttessierm",
       "\tSecurity ID:\t\t{H}\\{U}\r\n\tAccount Name:\t\t{U}"},
      {"<Data>{x}</Data><Data>KORBACH\\tessierm</Data>tessierm", "<Data>{x}</Data><Data>{H}\\{U}</Data>{U}"},
      {"<Data Name='User'>KORBACH\\rolfsen</Data>", "<Data Name='User'>{H}\\{U}</Data>"},
      {"korbach\\nystromk   S-1-5-21-1111111111-2222222222-3333333333-1013\nnystromk, KORBACH",
       "{H}\\{U}   {I}-1013\n{U}, {H}"},
      {"KORBACH\\ralmeida S-1-5-21-1111111111-2222222222-3333333333-1013", "{H}\\{U} {I}-1013"},
      {"nb-ora7\\ora tessier S-1-5-21-1111111111-2222222222-3333333333-1001\r\nby Ora Tessier",
       "{H}\\{U} {I}-1001\r\nby {U}"},
  });
  expectStays({"ERROR\\nfailed to start", "ERROR\\tcolumn two", "DONE\\r\\nNEXT\\rline",
               "FAILED\\x41bcdef ok", "FAILED\\u0041bcdef ok", "error\\nfailed S-1-5-18", "src\\bar\\foo.c",
               "the user falcon\\nest is", "nt authority\\system S-1-5-18", "The user ERROR\\nfailed, it",
               "HEAD\\e0multi_ack x", "<Data>falcon\\nest</Data>", "Kernel ID: OK\\next"});
}

TEST(ComputerTest, NamesInEventsAndTablesOfWindowsGo) {
  expectRows({
      {"<Computer>WS-ODENWALD7</Computer> ws-odenwald7", "<Computer>{H}</Computer> {H}"},
      {"<Computer>ODENWALD</Computer>", "<Computer>{H}</Computer>"},
      {"<Data Name='WorkstationName'>WS-ODENWALD7</Data>", "<Data Name='WorkstationName'>{H}</Data>"},
      {"<Data Name='Workstation'>WS-ODENWALD7</Data>", "<Data Name='Workstation'>{H}</Data>"},
      {"\tWorkstation Name:\tWS-ODENWALD7\n\tSource Workstation:\tODENWALD",
       "\tWorkstation Name:\t{H}\n\tSource Workstation:\t{H}"},
      {"Account Name: WS-ODENWALD7$\nThe computer WS-ODENWALD7 joined",
       "Account Name: {H}$\nThe computer {H} joined"},
      {"ACME7\\WS-ODENWALD7$ x", "{H}\\{H}$ x"},
      {"{\"machineName\":\"NBKB77\"} nbkb77", "{\"machineName\":\"{H}\"} {H}"},
      {"Device Name : NB-ORA04\nNB-ORA04", "Device Name : {H}\nNB-ORA04"},
      {"{\"deviceName\":\"NBKB77\"}", "{\"deviceName\":\"{H}\"}"},
      {"SESSION_MANAGER=local/nb-orla:@/tmp/.ICE-unix/1,unix/nb-orla:/tmp/.ICE-unix/1",
       "SESSION_MANAGER=local/{H}:@/tmp/.ICE-unix/1,unix/{H}:/tmp/.ICE-unix/1"},
  });
  expectStays({"Computer: WS-1 is one", "the computer=WS1", "Workstation: a place to work",
               "Workstation Name:\t-\n", "<Computer>localhost</Computer>", "Device Name: Wireless Mouse 7",
               "deviceName=eth0", "{\"deviceName\":\"sda1\"}", "machine name: could not be found",
               "SESSION_MANAGER=none", "hostname=http://127.0.0.1/", "price 12$, cost$"});
}

TEST(FullNameTest, OwnersAndAuthorsOfSeveralWordsGoWhole) {
  expectRows({
      {"Registered Owner:          Ottilie Zwerenz\nOttilie Zwerenz", "Registered Owner:          {U}\n{U}"},
      {"Registered Owner:  Zwerenz, Ottilie\r\n", "Registered Owner:  {U}\r\n"},
      {"Registered Owner:  ozwerenz", "Registered Owner:  {U}"},
      {"Registrierter Besitzer:   Ottilie Zwerenz", "Registrierter Besitzer:   {U}"},
      {"\"RegisteredOwner\"=\"Ottilie Zwerenz\"", "\"RegisteredOwner\"=\"{U}\""},
      {"GIT_AUTHOR_NAME=Orla Slattery\nHOME=/\nby Orla Slattery", "GIT_AUTHOR_NAME={U}\nHOME=/\nby {U}"},
      {"GIT_COMMITTER_NAME=Orla", "GIT_COMMITTER_NAME={U}"},
      {"x GIT_AUTHOR_NAME=Orla A=1", "x GIT_AUTHOR_NAME={U} A=1"},
  });
  expectStays({"Registered Owner:  Windows User", "Registered Owner:  N/A", "\"RegisteredOwner\"=\"\"",
               "Besitzer: Jemand"});
}

TEST(MacUserTest, UsersInLogsKeychainsAndProfilesGo) {
  expectRows({
      {"loginwindow[1]: Login Window - login for \"jkowal\" with uid 501\njkowal",
       "loginwindow[1]: Login Window - login for \"{U}\" with uid 501\n{U}"},
      {"for authorization created by 'jkowal' (uid=501)\njkowal",
       "for authorization created by '{U}' (uid=501)\n{U}"},
      {"Authentication failed for jkowal with result ODErrorCredentialsInvalid",
       "Authentication failed for {U} with result ODErrorCredentialsInvalid"},
      {"    \"acct\"<blob>=\"hrasmussen\"\nhrasmussen", "    \"acct\"<blob>=\"{U}\"\nhrasmussen"},
      {"<key>AuthName</key>\n  <string>jkowal</string>", "<key>AuthName</key>\n  <string>{U}</string>"},
      {"<key>XAuthName</key><string>jkowal</string>", "<key>XAuthName</key><string>{U}</string>"},
      {"<key>LocalIdentifier</key><string>jkowal</string>", "<key>LocalIdentifier</key><string>{U}</string>"},
      {"  AuthName = jkowal;\n  LastUser = jkowal;", "  AuthName = {U};\n  LastUser = {U};"},
  });
  expectStays({"looking for \"falcon\" with care", "created by '_locationd' (uid=205)",
               "created by 'root' (uid=0)", "waiting for falcons with result OK", "\"acct\"<blob>=<NULL>",
               "lastUser = loggedIn;", "local identifier: falcon", "\"svce\"<blob>=\"falcon7\""});
}

TEST(WirelessListTest, NetworksInListsAndProfilesGo) {
  expectRows({
      {"    All User Profile     : QuokkaNet\r\nQuokkaNet", "    All User Profile     : {W}\r\n{W}"},
      {"    Profil f\u00fcr alle Benutzer : Fuchsbau Keller", "    Profil f\u00fcr alle Benutzer : {W}"},
      {"    Profil Tous les utilisateurs    : fuchsbau", "    Profil Tous les utilisateurs    : {W}"},
      {"    SSID name              : \"Fuchsbau\"", "    SSID name              : \"{W}\""},
      {"<SSID>\r\n\t<hex>4675636873</hex>\r\n\t<name>Fuchs</name>\r\n</SSID> Fuchs",
       "<SSID>\r\n\t<hex>{W}</hex>\r\n\t<name>{W}</name>\r\n</SSID> {W}"},
      {"<SSID><hex>4675636873</hex></SSID>", "<SSID><hex>{W}</hex></SSID>"},
      {"Called-Station-Id = \"02-00-5E-00-00-01:Fuchsbau 5\"\nFuchsbau 5",
       "Called-Station-Id = \"02-00-5E-00-00-01:{W}\"\n{W}"},
      {"  Current Network Information:\n    Fuchs-5G:\n      PHY Mode: x",
       "  Current Network Information:\n"
       "    {W}:\n      PHY Mode: x"},
  });
  EXPECT_EQ(std::string::npos, redacted("Called-Station-Id = \"A4-91-B1-03-F2-1C:Fuchsbau\"").find("F2-1C"));
  expectStays({"user profile : falcon", "Loading user profile: falcon", "USERPROFILE=D:\\", "<hex>4675</hex>",
               "alle Benutzer: falcon", "<SSID><hex>xyz</hex><name>Fuchs</name></SSID>",
               "Called-Station-Id = \"02-00-5E-00-00-01\"", "Network Information:\n  Type: x\n",
               "Current Network Information:\n\n  Type:\n", "Current Network Information:"});
}

TEST(DnsSuffixTest, DomainsOfInterfacesAndResolversGo) {
  expectRows({
      {"   Primary Dns Suffix  . . . . . . . : brunn.intern\r\n",
       "   Primary Dns Suffix  . . . . . . . : {H}.example\r\n"},
      {"   Connection-specific DNS Suffix  . : brunnlan\nbrunnlan",
       "   Connection-specific DNS Suffix  . : {H}\n{H}"},
      {"   Prim\u00e4res DNS-Suffix . . . . . . . : brunnlan",
       "   Prim\u00e4res DNS-Suffix . . . . . . . : {H}"},
      {"   Verbindungsspezifisches DNS-Suffix: brunnlan", "   Verbindungsspezifisches DNS-Suffix: {H}"},
      {"   Suffixe DNS principal . . . . . . : brunnlan", "   Suffixe DNS principal . . . . . . : {H}"},
      {"   DNS Suffix Search List. . . . . . : brunnlan", "   DNS Suffix Search List. . . . . . : {H}"},
      {"\"SearchList\"=\"brunnlan,brunn.intern\"", "\"SearchList\"=\"{H},{H}.example\""},
      {"IpDnsSuffix=brunnlan\r\n", "IpDnsSuffix={H}\r\n"},
      {"DNS = 127.0.0.1, brunnlan\nbrunnlan", "DNS = 127.0.0.1, {H}\n{H}"},
      {"x: tun0: Bus client set search domain list to: brunnlan, ~korb",
       "x: tun0: Bus client set search domain list to: {H}, ~{H}"},
  });
  expectStays({"   Primary Dns Suffix  . . . . . . . :\r\n   Node Type : Hybrid", "dns=none, falcon",
               "DNS: 127.0.0.1, falcon", "DNS = 127.0.0.1", "the list to: falcon",
               "x DNS = 127.0.0.1, falcon", "dns=systemd-resolved",
               "search list: it could not be found there at all"});
}

TEST(ProxyTest, HostsOfProxiesAndServersWithoutADotGo) {
  expectRows({
      {"http-proxy korbpx 3128 auth.txt basic\nkorbpx", "http-proxy {H} 3128 auth.txt basic\n{H}"},
      {"socks-proxy korbpx 1080", "socks-proxy {H} 1080"},
      {"  HTTPProxy : korbpx\n  HTTPPort : 80", "  HTTPProxy : {H}\n  HTTPPort : 80"},
      {"\"ProxyServer\"=\"korb-px:8080\"", "\"ProxyServer\"=\"{H}:8080\""},
      {"ServerAddress : gate7", "ServerAddress : {H}"},
      {"{\"serverAddress\":\"gateway-korb\"}", "{\"serverAddress\":\"{H}\"}"},
      {"https_proxy=korbpx:3128", "https_proxy={H}:3128"},
      {"http_proxy=http://jane7:hunter27@gw.acme.de:80/",
       "http_proxy=http://{U}:REDACTED@{H}.{H}.example:80/"},
  });
  expectStays({"http-proxy timeout 30 seconds", "http-proxy 127.0.0.1 3128 auto",
               "the http-proxy korbpx 3128", "http_proxy=http://127.0.0.1:3128", "http-proxy: enabled",
               "server address: unknown", "proxy server: connection refused", "serverAddress=localhost"});
}

TEST(PrincipalTest, NamesAndRealmsWithoutADotGo) {
  expectRows({
      {"kinit: Client 'oslattery@KORBACH' not found in Kerberos database\noslattery korbach",
       "kinit: Client '{U}@{H}' not found in Kerberos database\n{U} {H}"},
      {"Default principal: oslattery@KORBACH", "Default principal: {U}@{H}"},
      {"11/23/26 10:00:00  krbtgt/KORBACH@KORBACH", "11/23/26 10:00:00  krbtgt/{H}@{H}"},
      {"#0>     Client: oslattery @ KORBACH.DE\r\n", "#0>     Client: {U} @ {H}.example\r\n"},
      {"  default_realm = KORBACH\nKORBACH", "  default_realm = {H}\n{H}"},
  });
  expectStays({"Client: falcon 7", "client: the one @ HOME", "x@KORBACH is at home", "principal: falcon@home",
               "the principal falcon at KORBACH", "default_realm ="});
}

TEST(DeviceIdTest, NumbersOfDevicesAndProductsGo) {
  expectRows({
      {"sim identifier (iccid): 89490200001234567890", "sim identifier (iccid): {I}"},
      {"  |  equipment id: 356938035643809\n", "  |  equipment id: {I}\n"},
      {"Product ID:                00330-80000-00000-AA123", "Product ID:                {I}"},
      {"\"crashReporterKey\":\"9c1185a5c5e9fc54612808977ee8f548b2258d31\"", "\"crashReporterKey\":\"{I}\""},
      {"\"wwn\":\"0x5000c500a1b2c3d4\"\nID_WWN=0x5000c500a1b2c3d4", "\"wwn\":\"{I}\"\nID_WWN={I}"},
      {"<device-id unique-id=\"9c1185a5c5e9fc54612808977ee8f548b2258d31\">", "<device-id unique-id=\"{I}\">"},
  });
  expectStays({"Product ID: 0x8600", "unique id: 1234567", "wwn: none", "equipment id: unknown-to-all-of-us",
               "Product ID: A product of ours 12345"});
}

// The machine's own hardware address stayed in every print of its routes.
TEST(InterfaceTableTest, HardwareAddressesWithBlanksGo) {
  const std::string plain = redacted("3c:52:82:7e:11:0a");
  std::string blanks = plain;
  for (char& c : blanks) {
    c = c == ':' ? ' ' : c;
  }
  EXPECT_EQ(" 14..." + blanks + " ......Acme Adapter\n101..." + blanks + " ......x\n" + plain,
            redacted(" 14...3c 52 82 7e 11 0a ......Acme Adapter\n101...3c 52 82 7e 11 0a ......x\n"
                     "3c:52:82:7e:11:0a"));
  expectRows({{" 14...3c 52 82 7e 11 0a ......x", " 14..." + blanks + " ......x"}});
  expectStays({"  1...........................Software Loopback Interface 1", " 3c 52 82 7e 11 0a ......x",
               " 14...3c 52 82 7e 11 0a and so on", " 12...00 00 00 00 00 00 00 e0 Acme Adapter",
               "x14...3c 52 82 7e 11 0a ......x"});
}

// Texts made of what begins and ends such values: none may change on a second pass or by where it is cut.
TEST(SystemTextTest, RandomTextsOfToolsAreRedactedOnceAndForAll) {
  const std::vector<std::string> parts = {"KORBACH",
                                          "\\",
                                          "n",
                                          "nystromk",
                                          "xiaoping",
                                          "x41",
                                          "   ",
                                          " ",
                                          "S-1-5-21-1111111111-2222222222-3333333333-1013",
                                          "\n",
                                          "\r\n",
                                          "The user ",
                                          "Security ID:\t",
                                          "<Data>",
                                          "</Data>",
                                          "<Computer>",
                                          "</Computer>",
                                          "NB-ORA7",
                                          "$",
                                          "Account Name: ",
                                          "deviceName",
                                          "\":\"",
                                          "\"",
                                          "=",
                                          ": ",
                                          "SESSION_MANAGER=local/",
                                          ":@/tmp/.ICE-unix/1",
                                          "Registered Owner: ",
                                          "Ora Tessier",
                                          "GIT_AUTHOR_NAME=",
                                          "for \"",
                                          "\" with uid 501",
                                          "by '",
                                          "' (uid=501)",
                                          "acct",
                                          "\"<blob>=\"",
                                          "All User Profile : ",
                                          "SSID name",
                                          "<SSID>",
                                          "<hex>",
                                          "4675",
                                          "</hex>",
                                          "<name>",
                                          "</name>",
                                          "Called-Station-Id = ",
                                          "A4-91-B1-03-F2-1C",
                                          ":",
                                          "Current Network Information:",
                                          "Dns Suffix",
                                          " . . . : ",
                                          "Search List",
                                          "brunn.intern",
                                          "brunnlan",
                                          "DNS = ",
                                          "10.1.2.3",
                                          ", ",
                                          "search domain list to: ",
                                          "Client",
                                          " @ ",
                                          "@",
                                          "principal: ",
                                          "krbtgt/",
                                          "http-proxy ",
                                          "3128",
                                          " auto",
                                          "HTTPProxy",
                                          "ServerAddress",
                                          "Product ID",
                                          "00330-80000-00000-AA123",
                                          " 14...",
                                          "3c 52 82 7e 11 0a",
                                          " ......"};
  test::expectDrawnTextsRedactedOnceAndForAll(parts, 20261123, 1500, 19);
}

}  // namespace
}  // namespace halvo
