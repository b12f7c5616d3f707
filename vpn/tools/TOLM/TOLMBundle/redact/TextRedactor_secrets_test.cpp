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
      {"<password>hunter2\nnext <b>\n", "<password>REDACTED\nnext <b>\n"},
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

TEST(RedactPemTest, GroupsOfAKeyBehindAPathGo) {
  const std::string digits(32, 'c');
  const std::string key = "-----BEGIN PRIVATE KEY-----\n";
  test::expectRows({{key + "x: /usr/share/doc/" + digits + " x", key + "x: /usr/share/doc/REDACTED x"},
                    {key + "x: a/" + digits + "/b", key + "x: a/" + digits + "/b"},
                    {key + "a.log: /var/MIIEpAIBAAKCAQEA12", key + "a.log: /REDACTED"}});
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

std::string inJson(const std::string& text, int depth) {
  std::string result = text;
  for (int i = 0; i < depth; ++i) {
    std::string escaped;
    for (const char c : result) {
      escaped += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    }
    result = "{\"m\":\"" + escaped + "\"}";
  }
  return result;
}

// Only one backslash in front of a quotation mark was known.
TEST(RedactJsonTest, JsonInJsonIsReadToAnyDepth) {
  for (int depth = 0; depth < 5; ++depth) {
    for (const std::string secret : {"hunter2", "a\\\"b 17", "a\\\\", "a\\nb", "a b,c}d"}) {
      const std::string result = redacted(
          inJson("{\"user\":\"jdoe7\",\"password\": \"" + secret + "\",\"n\":1,\"token\":\"abc\"}", depth));
      EXPECT_EQ(inJson("{\"user\":\"{U}\",\"password\": \"REDACTED\",\"n\":1,\"token\":\"REDACTED\"}", depth),
                test::labelled(result));
      EXPECT_EQ(result, redacted(result));
    }
  }
}

TEST(RedactPairTest, AValueWithBlanksGoesWhole) {
  expectRows({
      {"psk=correct horse battery 9", "psk=REDACTED"},
      {"x\n  psk = correct horse\ny", "x\n  psk = REDACTED\ny"},
      {"wpa_passphrase=correct horse\r\ny", "wpa_passphrase=REDACTED\r\ny"},
      {"export VPN_PSK=abc def", "export VPN_PSK=REDACTED"},
      {"declare -x PASSWORD=abc def", "declare -x PASSWORD=REDACTED"},
      {"password: 'it''s a tail' # x", "password: 'REDACTED' # x"},
      {"x --data-urlencode \"passwd=Sup3r S3cret\" y", "x --data-urlencode \"passwd=REDACTED\" y"},
      {"x password%3DS3cret%20N%26 y", "x password%3DREDACTED%26 y"},
      {"x password%3DS3cret%20N%3Ca%26b%3D1 y", "x password%3DREDACTED%26b%3D1 y"},
      // What is no part of it.
      {"password=hunter2 user=jdoe7", "password=REDACTED user={U}"},
      {"password=hunter2; and more", "password=REDACTED; and more"},
      {"PASSWORD=hunter2 ./run --x", "PASSWORD=REDACTED ./run --x"},
      {"PASSWORD=hunter2 run -x", "PASSWORD=REDACTED run -x"},
      {"PASSWORD=hunter2 && run", "PASSWORD=REDACTED && run"},
      {"agentd: password=hunter2 was sent", "agentd: password=REDACTED was sent"},
      {"password=hunter2 " + std::string(200, 'a'), "password=REDACTED " + std::string(200, 'a')},
      {"openssl x -passin pass:hunter2 -in k.pem", "openssl x -passin pass:REDACTED -in k.pem"},
  });
}

TEST(RedactPairTest, AnEmptyValueTakesNoKey) {
  expectStays({"password= expires=3600", "token= expires=3600 x", "x token= expires= y"});
  expectRows({
      {"a user= password= user=jdoe7", "a user= password= user={U}"},
      {"PrivateKey= yAnz5TFalXXJte14tji3zlMNqahd2rYUIgJBgB3fBmk=", "PrivateKey= REDACTED"},
      {"password= hunter2", "password= REDACTED"},
  });
}

TEST(RedactPairTest, SecretsUnderTheirOtherNamesGo) {
  expectRows({
      {"password1=a b", "password1=REDACTED"},
      {"password_2: hunter", "password_2: REDACTED"},
      {"token1=abc psk1=abc x", "token1=REDACTED psk1=REDACTED x"},
      {"WPA_PSK2=\"a b\"", "WPA_PSK2=\"REDACTED\""},
      {"passwd_old: hunter", "passwd_old: REDACTED"},
      {"userPassword:: e1NTSEF9abcd==", "userPassword:: REDACTED"},
      {"<keyMaterial>hunter</keyMaterial>", "<keyMaterial>REDACTED</keyMaterial>"},
      {"    Key Content            : a b c", "    Key Content            : REDACTED"},
      {"curl --oauth2-bearer hunter x", "curl --oauth2-bearer REDACTED x"},
      {"sshpass -p 'a b' ssh x", "sshpass -p 'REDACTED' ssh x"},
      {"/usr/bin/sshpass -p hunter ssh x", "/usr/bin/sshpass -p REDACTED ssh x"},
      {"sshpass -phunter ssh x", "sshpass -pREDACTED ssh x"},
      {"set pre-shared-key ascii-text hunter2", "set pre-shared-key ascii-text REDACTED"},
      {"code_verifier=hunter", "code_verifier=REDACTED"},
      {": RSA key.pem \"a b\"", ": RSA key.pem \"REDACTED\""},
      {"jdoe7 * \"hunter\" *", "{U} * \"REDACTED\" *"},
      {"\"jdoe7\"\t*\thunter\t*\n", "\"{U}\"\t*\tREDACTED\t*\n"},
      {"keytool -storepass hunter -keypass 'a b' -srcstorepass x -alias y",
       "keytool -storepass REDACTED -keypass 'REDACTED' -srcstorepass REDACTED -alias y"},
  });
  expectStays({"pass1=0.5", "pass2: done", "user1 * \"a\" and more", "a * b *", "ssh -p 22 x",
               "a -password is wrong", "-pass file:/etc/x", "RSA key \"x\"", "sha1=abc", "md5: abc"});
}

// What stood for the number took what followed with it the next time.
TEST(RedactPairTest, AMarkInTheRoomOfANumberEndsWhereTheNumberDid) {
  for (const std::string text :
       {R"(x("{\"token\":47114711,\"a\":\"hello\"}"))", R"({\"pin\":4711,\"a\":[{\"token\":12345678}]})",
        R"({"token":47114711,"a":"hello"})"}) {
    const std::string once = redacted(text);
    EXPECT_THAT(once, HasSubstr("REDACTED"));
    EXPECT_EQ(once, redacted(once));
  }
}

TEST(RedactPairTest, ALoginLineNamesAHostAndASecret) {
  expectRows({
      {"machine gw1.acme.de login jdoe7 password hunter",
       "machine {H}.{H}.example login {U} password REDACTED"},
      {"machine nas login jdoe7 account x7jane password a,b;\"c\n",
       "machine {H} login {U} account {U} password REDACTED\n"},
      {"machine nas password REDACTED login jdoe7", "machine {H} password REDACTED login {U}"},
  });
  expectStays({"machine learning is fun", "Machine check events logged", "machine x login", "machine",
               "machine nas login jdoe7 port 22"});
}

TEST(RedactPairTest, WhatBecameOfASecretIsNone) {
  const std::string log = "Mar 15 10:42:07 localhost ";
  expectStays(
      {log + "gdm-password][2230]: pam_unix(gdm-password:session): session opened",
       log + "gdm-password][2230]: gkr-pam: unable to locate daemon control file",
       log + "gdm-password][2230]: accountsservice: x", log + "x: error reading password: Permission denied",
       "error reading password: Permission denied", "password: ok", "app: password: ok, done",
       "app: credentials: cached", "app: secret: backend not reachable, retrying",
       "app: password: not cached", "app: token: expired", "app: password: No such file or directory"});
  expectRows({
      {"password: ok computer 99", "password: REDACTED"},
      {"Passphrase: correct horse battery", "Passphrase: REDACTED"},
      {"Password: why not me", "Password: REDACTED"},
      {"app: password: hunter2 not ok", "app: password: REDACTED not ok"},
      {"\"password\": \"cached\"", "\"password\": \"REDACTED\""},
  });
}

// A short one took its word out of every file.
TEST(RedactPairTest, AShortSecretIsNotLookedForElsewhere) {
  expectRows({
      {"x --proxy http://jdoe7:pass@localhost:8080\nPASS_MAX_DAYS --pass-file 1 pass",
       "x --proxy http://{U}:REDACTED@localhost:8080\nPASS_MAX_DAYS --pass-file 1 pass"},
      {"x http://jdoe7:correcthorse@localhost:8080\ncorrecthorse",
       "x http://{U}:REDACTED@localhost:8080\ncorrecthorse"},
      {"x http://jdoe7:Kq7vR2mZ@localhost:8080\nKq7vR2mZ", "x http://{U}:REDACTED@localhost:8080\nREDACTED"},
  });
}

// The closing quote was taken for an opening one, and what follows for a secret.
TEST(RedactPairTest, AQuoteThatClosesATextOpensNoValue) {
  expectStays({
      R"({"msg":"Invalid user or password:","err":"code 5"})",
      R"({"msg":"it isn't a password: ","n":5})",
      R"(level=info msg="asking user for password:" attempt=2 level=5)",
      R"(print("Password: ", end=""))",
      R"(print('Password: ', end='it'))",
      R"(print("Password: ") or "no")",
      R"({"msg":"joined ssid:","code":"a b"})",
      R"({"url":"a?password=","code":"a b"})",
      R"({"m":"{\"msg\":\"no password:\",\"err\":\"a 5\"}"})",
      R"({"m":"said \"no password:\" 5 \"x\""})",
  });
  expectStays("{\"m\":\"" + std::string(4000, 'x') + " password:\",\"err\":\"code 5\"}");
  expectRows({
      {R"(a "b" password: "hunter" c)", R"(a "b" password: "REDACTED" c)"},
      {R"(the user's password: 'hunter' c)", R"(the user's password: 'REDACTED' c)"},
      {R"(5" wide, password: "hunter" c)", R"(5" wide, password: "REDACTED" c)"},
      {R"({"m":"set password:\"hunter\" ok"})", R"({"m":"set password:\"REDACTED\" ok"})"},
      {"\"a\nb\" password:\"hunter\" c", "\"a\nb\" password:\"REDACTED\" c"},
  });
}

TEST(RedactPairTest, ABracketInFrontOfASecretDoesntHideIt) {
  expectRows({
      {"userPassword: {SSHA}LwjikvZWGRRYD3ICegRPsxgW4V8Zcizx x", "userPassword: REDACTED"},
      {R"({"password":"[Kq7vR2mZtt"})", R"({"password":"REDACTED"})"},
      {R"({"password":"{cipher}4f2a9bQq71Lm"})", R"({"password":"REDACTED"})"},
      {R"({"password":"<Kq7!vR3mZ>x"})", R"({"password":"REDACTED"})"},
      {R"(psk="[Kq7!vR2mZ")", R"(psk="REDACTED")"},
      {"<password>{COQLCE6DU6GtcS5P8zQ4mVwK9=}</password>", "<password>REDACTED</password>"},
      {"password=[Kq7vR2mZtt x", "password=REDACTED"},
      {"map[a:b password:[Kq7vR2] c:d]", "map[a:b password:[REDACTED] c:d]"},
      {"a password=/Kq7vR2mZtt b", "a password=REDACTED b"},
  });
  expectStays({R"({"password":"<hidden>"})", R"({"password":"[not set]"})",
               R"({"password":"{{ a.password }}"})", R"({"password":"{}"})", R"({"password":"{0}"})",
               R"({"password":"<16 signs>"})", R"({"password":{"type":"string","n":5}})",
               "password: {type: String, n: 5}", "password=[not set]", "password: {0}",
               "<password>[PASSWORD]</password>", "token = {0x12, 0x34}", "token = [a1, b2]",
               "token={getToken()}", "password=/etc/x7/y", "password=/etc", "password=/x7.pem"});
}

// Words of the logs of logins and of a tunnel's management were lost.
TEST(RedactPairTest, WhatProgramsSayOfALoginStays) {
  expectStays({
      "gdm-password]: pam_unix(gdm-password:session): session opened, 5 open",
      "gdm-password]: gkr-pam: unable to locate daemon control file",
      "passwd: pam_unix(passwd:chauthtok): password changed",
      ">PASSWORD:Verification Failed: 'Auth'",
      ">PASSWORD:Need 'Auth' username/password",
      "passwd:         sss files systemd",
      "passwd: winbind files",
      "GetToken: 0x80070005 failed",
      "PublicKeyToken=b77a5c561934e089",
      "<a accesskey=\"1\">",
      "passwd_1%3a4.13+dfsg1-1_amd64.deb",
      "token_type=Bearer expires_in=3600",
      "Basic constraints=critical",
      "bearer capability=0x8090",
      "SID: S-1-5-18",
      "SID=S-1-5-32-544",
      "pam_krb5: krb5_get_init_creds_password: Clients credentials have been revoked",
      "get_password: timeout while waiting",
      "  private key: (hidden)",
      "ldap_default_authtok_type = password",
      "password requisite pam_unix.so use_authtok",
  });
  expectRows({
      {"[password] => hunter", "[password] => REDACTED"},
      {"d[\"password\"] = \"hunter\"", "d[\"password\"] = \"REDACTED\""},
      {"token: 0x80070005abcdef", "token: REDACTED"},
      {"accesskey=\"12\"", "accesskey=\"REDACTED\""},
      {"a%26token1%3Dabc", "a%26token1%3DREDACTED"},
      {"Bearer abcdefgh= x", "Bearer REDACTED x"},
      {"SID=Kq7vR2mZtt", "SID=REDACTED"},
      {"get_password: Fr0sch7\nmy_password: correct horse", "get_password: REDACTED\nmy_password: REDACTED"},
      {"password=0xa1b2c3d4", "password=REDACTED"},
      {"password: S-1-secret99", "password: REDACTED"},
      {"ldap_default_authtok = Fr0sch", "ldap_default_authtok = REDACTED"},
      {"SID: S-1-5-21-1234567890-2234567890-3234567890-1001", "SID: {I}-1001"},
  });
}

TEST(RedactPairTest, HeadersInListsGo) {
  expectRows({
      {R"({"Authorization":["Negotiate abcdef"],"Cookie":["a=b; c=d","e=f"],"n":["x"]})",
       R"({"Authorization":["Negotiate REDACTED"],"Cookie":["REDACTED","REDACTED"],"n":["x"]})"},
      {R"({"m":"{\"Cookie\":[\"a=b; c\",\"e=f\"],\"n\":[\"x\"]}"})",
       R"({"m":"{\"Cookie\":[\"REDACTED\",\"REDACTED\"],\"n\":[\"x\"]}"})"},
      {R"({"m":"{\"tokens\":[\"abc\"],\"n\":[\"x\"]}"})",
       R"({"m":"{\"tokens\":[\"REDACTED\"],\"n\":[\"x\"]}"})"},
      {"map[Cookie:[_sid=Kq7vR2] X-N:[5]]", "map[Cookie:[REDACTED] X-N:[5]]"},
      {"map[Authorization:[Bearer abcdef] Cookie:[a=b; c=d] X-Auth-Token:[Kq7vR2] X-N:[5]]",
       "map[Authorization:[Bearer REDACTED] Cookie:[REDACTED] X-Auth-Token:[REDACTED] X-N:[5]]"},
      {"{Cookie=[foo=abc], Authorization=[Basic abcdef], n=[x]}",
       "{Cookie=[REDACTED], Authorization=[Basic REDACTED], n=[x]}"},
      {"headers: {'Cookie': ['s=abc']}", "headers: {'Cookie': ['REDACTED']}"},
      {"sent Basic amFuZTptQnBhdUdtcXhh now", "sent Basic REDACTED now"},
      {"user=jdoe7 Basic amRvZTc6bUJwYXVHbXF4YQ now", "user={U} Basic REDACTED now"},
  });
  expectStays({"cookie: [none]", "cookie => [ $cookie1,$cookie2 ]", "authorization: [not for us]",
               "Basic configuration file", "Basic operations"});
}

// What stood for a name was longer than the name, and no word of a sentence any more.
TEST(RedactPairTest, ASentenceBehindTheNameOfAHeaderStaysOne) {
  expectRows({
      {"app: authorization: granted to jdoe7@x.de by policy",
       "app: authorization: granted to {U}@{H}.example by policy"},
      {"cookie: got new one from gw7.acme.de in 3 ms", "cookie: got new one from {H}.{H}.example in 3 ms"},
      {"cookie: got new one from gateway7.branch.acme.de, fine",
       "cookie: got new one from {H}.{H}.{H}.example, fine"},
      {"user=strasser\nauthorization: strasser may not", "user={U}\nauthorization: {U} may not"},
      {"authorization: mine 0123456789abcdef0", "authorization: REDACTED"},
  });
}

TEST(RedactPairTest, SecretsInTheFormsOfOtherProgramsGo) {
  expectRows({
      {"  password Kq7vR2mZtt \t\nx", "  password REDACTED \t\nx"},
      {"psk Kq7vR2mZtt \r\nx", "psk REDACTED \r\nx"},
      {"a $argon2id$v=19$m=65536,t=3,p=4$c2FsdHNhbHQ$aGFzaGhh+2hoYXNo b", "a REDACTED b"},
      {"$pbkdf2-sha512$25000$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo:x", "REDACTED:x"},
      {"a:1001:aad3b435b51404eeaad3b435b51404ee:31d6cfe0d16ae931b73c59d7e0c089c0:::\n",
       "a:1001:REDACTED:REDACTED:::\n"},
      {"default login jdoe7 password hunter", "default login {U} password REDACTED"},
      {"machine nas login jdoe7 password hunter machine x",
       "machine {H} login {U} password REDACTED machine x"},
      {"wpa-password hunter", "wpa-password REDACTED"},
      {"wpa-private-key-passwd hunter", "wpa-private-key-passwd REDACTED"},
      {"wireless-key1 s:hunter", "wireless-key1 REDACTED"},
  });
  expectStays({"  password is wrong ", "$configuration$somethingelse", "$prefix$something7long",
               "a:aad3b435b51404eeaad3b435b51404ee:31d6cfe0d16ae931b73c59d7e0c089c0", "default login shell",
               "default via dev eth0", "wireless-key is wrong"});
}

TEST(RedactPairTest, ASignOfPathsInThePasswordOfAUrlEndsNothing) {
  expectRows({
      {"http_proxy=http://jdoe7:Qz9/xYt@proxy.acme.de:3128 x",
       "http_proxy=http://{U}:REDACTED@{H}.{H}.example:3128 x"},
      {"http://jdoe7:a#b?c@gw7/x?y", "http://{U}:REDACTED@{H}/x?y"},
      {"http://jdoe7:Qz9/xYt\njdoe7 logged in", "http://{H}:Qz9/xYt\njdoe7 logged in"},
      {"http://falcon:8080/a@b\nfalcon", "http://{H}:8080/a@b\n{H}"},
      {"http://gw7.acme.de:port/a@b", "http://{H}.{H}.example:port/a@b"},
  });
}

TEST(RedactPairTest, RandomTextsOfPairsAreRedactedOnceAndForAll) {
  const std::vector<std::string> parts = {"\n",
                                          " ",
                                          "  ",
                                          "password",
                                          "psk1",
                                          "token",
                                          "user",
                                          "=",
                                          ": ",
                                          "= ",
                                          "::",
                                          "\"",
                                          "\\\"",
                                          "\\\\\\\"",
                                          "'",
                                          "''",
                                          "hunter2",
                                          "a b",
                                          "export ",
                                          "expires=3600",
                                          "-storepass ",
                                          "sshpass -p ",
                                          " * ",
                                          "jdoe7",
                                          "ok",
                                          "not ",
                                          "Permission denied",
                                          "][17]: ",
                                          "<password>",
                                          "</password>",
                                          "<user>",
                                          "</user>",
                                          "<![CDATA[",
                                          "]]>",
                                          "&",
                                          "%20",
                                          "%26",
                                          "%3D",
                                          "%0A",
                                          "pass:",
                                          "RSA key.pem ",
                                          ",",
                                          "{",
                                          "}",
                                          "-----BEGIN PRIVATE KEY-----",
                                          "-----BEGIN+PRIVATE+KEY-----",
                                          "-----END PRIVATE KEY-----",
                                          "\\n",
                                          "Proc-Type: 4,ENCRYPTED",
                                          kLine,
                                          "MIIE=="};
  test::expectDrawnTextsRedactedOnceAndForAll(parts, 20261123, 6000, 19);
}

}  // namespace
}  // namespace halvo
