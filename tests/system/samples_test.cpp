// The sample documents on a machine whose settings, profiles and programs are full of secrets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/BundleReader.h"
#include "tests/support/Files.h"
#include "tests/support/Subprocess.h"

namespace halvo {
namespace {

using test::readFile;
using test::RunResult;
using test::sourcePath;
using test::writeFile;
using ::testing::IsEmpty;

const std::string kTool = "/opt/halvo/tessarmont/tolm/";

// One secret in each form, SECRET where it stands. A form of several lines ends where the next one begins.
const std::vector<std::string>& forms() {
  static const std::vector<std::string> all = {
      "psk=SECRET",
      "wpa-psk\tSECRET",
      "wireless-key1 SECRET",
      "password:SECRET",
      "password: SECRET",
      "pppoe-pw SECRET",
      "<password>SECRET</password>",
      "<Password>\n  SECRET\n</Password>",
      "<user name=\"bob\" password=\"SECRET\" role=\"admin\"/>",
      "{\"user\": \"bob\", \"token\": \"SECRET\"}",
      "\"tokens\": [\n  \"SECRET\"\n]",
      "proxy https://bob:SECRET@proxy.example:3128/",
      "https_proxy=http://SECRET@proxy.example:3128",
      "GET /login?token=SECRET HTTP/1.1",
      "callback https://vpn.example/cb?code=SECRET",
      "Authorization: Bearer SECRET",
      "Proxy-Authorization: Basic SECRET",
      "Set-Cookie: sid=SECRET; path=/",
      "X-Auth-Token: SECRET",
      "-----BEGIN PRIVATE KEY-----\nSECRET\n-----END PRIVATE KEY-----",
      "-----BEGIN OpenVPN Static key V1-----\nSECRET\n-----END OpenVPN Static key V1-----",
      "<key>\nSECRET\n</key>",
      "<tls-auth>\nSECRET\n</tls-auth>",
      "PrivateKey = SECRET",
      "PresharedKey=SECRET",
      "802-1x.private-key-password=SECRET",
      "stable_secret = SECRET",
      "auth-user-pass SECRET",
      "passphrase='SECRET'",
      "/usr/sbin/vpnd --password SECRET --verbose",
      "pin=SECRET",
      "api_key: SECRET",
      "password = \\\n  SECRET",
      "psk: |\n  SECRET",
      "\tenc cbc(aes) 0xSECRET",
      "<plist><dict><key>Password</key>\n<string>SECRET</string></dict></plist>",
      "<plist version=\"1.0\"><dict><key>MTU</key><integer>1400</integer>\n<key>Token</key> "
      "<string>SECRET</string>",
      "<plist/>\n</plist>\n<key>SECRET</key>",
      "session eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJib2IifQ.SECRET",
      "peer yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3SECRET=",
  };
  return all;
}

int g_nSeeded = 0;

// All forms, each with a secret that stands nowhere else, between lines that hold none.
std::string seededText() {
  std::string text = "harmless = before\n";
  for (const std::string& form : forms()) {
    std::string seeded = form;
    seeded.replace(seeded.find("SECRET"), 6, "hunter" + std::to_string(++g_nSeeded) + "x");
    text += seeded + "\nharmless = between\n";
  }
  return text + "harmless = behind\n";
}

std::vector<std::string> secretsIn(const std::string& text) {
  std::vector<std::string> found;
  static const std::regex kSecret("[^\n]*hunter[0-9]+x[^\n]*");
  for (std::sregex_iterator it(text.begin(), text.end(), kSecret), end; it != end; ++it) {
    found.push_back(it->str());
  }
  return found;
}

void install() {
  for (const std::string& name : test::listFolder(sourcePath("samples"))) {
    if (name.ends_with(".xml")) {
      // All items, also those that a run takes on request only.
      writeFile(kTool + "xml/config/" + name,
                std::regex_replace(readFile(sourcePath("samples/" + name)), std::regex("<default>false"),
                                   "<default>true"));
    }
  }
  writeFile(kTool + "filter/without-secrets.awk", readFile(sourcePath("samples/filter/without-secrets.awk")));
}

// The command lines of the documents' Linux branches, their escapes undone.
std::vector<std::string> commandLines() {
  std::vector<std::string> lines;
  for (const std::string& name : test::listFolder(sourcePath("samples"))) {
    if (!name.ends_with(".xml")) {
      continue;
    }
    std::istringstream text(readFile(sourcePath("samples/" + name)));
    bool linux = false;
    for (std::string line; std::getline(text, line);) {
      if (line.find("<os ") != std::string::npos) {
        linux = line.find("\"linux\"") != std::string::npos;
      }
      const std::size_t begin = line.find("<args>");
      if (linux && begin != std::string::npos) {
        line = line.substr(begin + 6, line.find("</args>") - begin - 6);
        line =
            std::regex_replace(std::regex_replace(line, std::regex("&gt;"), ">"), std::regex("&amp;"), "&");
        lines.push_back(line);
      }
    }
  }
  return lines;
}

// The programs of the command lines that tell of the machine, as opposed to those that pass texts on.
std::set<std::string> programs() {
  static const std::set<std::string> kPassOn = {"awk", "cat",  "tail", "head", "grep", "for", "do", "done",
                                                "if",  "then", "fi",   "echo", "[",    "{",   "}",  "env"};
  // Logs go as they are.
  static const std::set<std::string> kLogs = {"journalctl", "dmesg", "last"};
  std::set<std::string> found;
  for (const std::string& line : commandLines()) {
    static const std::regex kWord("(^|[;|{]|\\bdo\\b|\\bthen\\b)\\s*([a-z][a-z0-9_-]*)");
    for (std::sregex_iterator it(line.begin(), line.end(), kWord), end; it != end; ++it) {
      const std::string program = (*it)[2];
      if (kPassOn.count(program) == 0 && kLogs.count(program) == 0) {
        found.insert(program);
      }
    }
  }
  return found;
}

// Settings and profiles: the files that the commands name, a name made of each pattern.
std::vector<std::string> settingsFiles() {
  std::vector<std::string> files;
  for (const std::string& line : commandLines()) {
    const bool reads = line.starts_with("tail ") || line.starts_with("head ");
    static const std::regex kPath("(\"\\$HOME\")?(/[A-Za-z0-9_.*/-]+)");
    const std::string operands = reads ? line.substr(0, line.find(" 2>")) : "";
    for (std::sregex_iterator it(operands.begin(), operands.end(), kPath), end; it != end; ++it) {
      std::string path = (*it)[2];
      if ((*it)[1].matched) {
        path = std::getenv("HOME") + path;
      }
      files.push_back(std::regex_replace(path, std::regex("\\*"), "seeded"));
    }
  }
  return files;
}

RunResult collect(const std::string& path) {
  test::RunOptions options;
  options.environment["PATH"] = path;
  options.environment["all_proxy"] = "http://bob:hunter99999x@proxy.example:1";
  options.timeoutSeconds = 500;
  return test::runProgram({test::builtProgram("tmtolm"), "collect", "--bundle", "/tmp/out.zip"}, options);
}

// The machine's /etc and /var/lib as copies and empty folders that the test may write to.
void makeSettingsWritable() {
  ASSERT_EQ(test::runProgram({"cp", "-a", "/etc", "/tmp/etc"}).exitStatus, 0);
  ASSERT_EQ(mount("/tmp/etc", "/etc", nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount("tmpfs", "/var/lib", "tmpfs", 0, "mode=755"), 0);
}

// For root, who can copy all of /etc, and finds more in it than other users do.
TEST(TwoUsersSamplesTest, NoSecretOfAnyFormComesThroughSettingsProfilesOrOutput) {
  install();
  makeSettingsWritable();
  const std::vector<std::string> files = settingsFiles();
  ASSERT_GT(files.size(), 20U);
  for (const std::string& file : files) {
    unlink(file.c_str());  // some are links into folders that aren't the test's
    writeFile(file, seededText());
  }
  const std::set<std::string> fakes = programs();
  ASSERT_GT(fakes.size(), 20U);
  for (const std::string& program : fakes) {
    writeFile("/opt/fakes/" + program + ".txt", "marker of " + program + "\n" + seededText());
    writeFile("/opt/fakes/" + program, "#!/bin/sh\n/bin/cat /opt/fakes/" + program +
                                           ".txt\n/bin/cat /opt/fakes/" + program + ".txt >&2\n");
    ASSERT_EQ(chmod(("/opt/fakes/" + program).c_str(), 0755), 0);
  }

  const RunResult result = collect("/opt/fakes:" + std::string(std::getenv("PATH")));

  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const std::map<std::string, std::string> content =
      test::bundleContent(test::Reader::Python, "/tmp/out.zip");
  std::string all;
  std::string logs;
  for (const auto& [name, text] : content) {
    EXPECT_THAT(secretsIn(text), IsEmpty()) << name;
    (name.starts_with("SystemLogs/") ? logs : all) += text;
  }
  EXPECT_GT(g_nSeeded, 1000);
  for (const std::string& program : fakes) {
    EXPECT_NE(all.find("marker of " + program), std::string::npos)
        << program << ": its output isn't in the bundle";
  }
  for (const std::string& file : files) {
    EXPECT_NE(all.find("==> " + file + " <=="), std::string::npos) << file << " isn't in the bundle";
  }
  EXPECT_NE(all.find("harmless = behind"), std::string::npos);
  // Of the environment the proxies alone, without their users.
  EXPECT_NE(all.find("all_proxy=http://(removed)@proxy.example:1"), std::string::npos);
}

TEST(SamplesTest, WithoutTheFilterNothingIsGatheredInsteadOfSecrets) {
  install();
  unlink((kTool + "filter/without-secrets.awk").c_str());
  writeFile("/opt/halvo/tessarmont/profile/a.xml", seededText());

  const RunResult result = collect(std::getenv("PATH"));

  EXPECT_EQ(result.exitStatus, 0) << result.err;
  for (const auto& [name, text] : test::bundleContent(test::Reader::Python, "/tmp/out.zip")) {
    EXPECT_THAT(secretsIn(text), IsEmpty()) << name;
  }
}

// What looks back in time goes by the moment that a run is told, and has one of its own without.
TEST(SamplesTest, EveryLookBackInTimeGoesByTheMomentThatARunIsTold) {
  int looks = 0;
  for (const std::string& name : test::listFolder(sourcePath("samples"))) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) {
      continue;
    }
    const std::string text = readFile(sourcePath("samples/" + name));
    for (std::size_t at = text.find("--since"); at != std::string::npos; at = text.find("--since", at + 1)) {
      const std::string option = text.substr(at, 50);
      EXPECT_TRUE(std::regex_search(option, std::regex("^--since \"\\$\\{TOLM_SINCE:-2 days ago\\}\"")))
          << name << ": " << option;
      ++looks;
    }
  }
  EXPECT_GE(looks, 7);
}

// Two of them listed all that there was, or a month.
TEST(SamplesTest, EveryCommandThatListsWhatHappenedLooksBackNoFurtherThanItIsTold) {
  std::set<std::string> found;
  for (const std::string& line : commandLines()) {
    static const std::regex kCommand("(^|[;|{&])\\s*(journalctl|dmesg|last|coredumpctl) ([^;|&]*)");
    for (std::sregex_iterator it(line.begin(), line.end(), kCommand), end; it != end; ++it) {
      EXPECT_NE((*it)[3].str().find("--since \"${TOLM_SINCE:-2 days ago}\" "), std::string::npos)
          << it->str();
      found.insert((*it)[2]);
    }
  }
  EXPECT_THAT(found, ::testing::ElementsAre("coredumpctl", "dmesg", "journalctl", "last"));
}

TEST(WithoutSecretsTest, WhatIsNoSecretStaysToTheByte) {
  const std::string harmless =
      "inet 192.168.1.2/24 brd 192.168.1.255 scope global eth0\n"
      "link/ether 02:42:ac:11:00:02 brd ff:ff:ff:ff:ff:ff\n"
      "inet6 fe80::42:acff:fe11:2/64 scope link\n"
      "uuid=6f0d3a54-58b5-4f2f-a0a1-5f3b4fa6d7c1\n"
      "keyboard-setup.service  loaded active exited Set the console keyboard layout\n"
      "passwd:         files systemd\n"
      "ii  linux-image-6.1.0-18-amd64  6.1.76-1  amd64  Linux 6.1 for 64-bit PCs\n"
      "default via 10.0.0.1 dev eth0 proto dhcp metric 100\n"
      "<server address=\"vpn.example\" port=\"443\"/>\n"
      "tcp ESTAB 0 0 10.0.0.5:51234 10.0.0.1:443 users:((\"vpnd\",pid=12,fd=3))\n"
      "net.ipv4.ip_forward = 1\n"
      "notAfter=Nov 21 10:00:00 2030 GMT\n"
      "TIME                          PID  UID  GID SIG     COREFILE EXE               SIZE\n"
      "<plist version=\"1.0\">\n<dict>\n\t<key>Server</key>\n\t<string>vpn.example</string>\n"
      "\t<key>MTU</key><integer>1400</integer>\n</dict>\n</plist>\n";
  test::RunOptions options;
  options.input = harmless;

  const RunResult result =
      test::runProgram({"awk", "-f", sourcePath("samples/filter/without-secrets.awk")}, options);

  EXPECT_EQ(result.out, harmless);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace halvo
