#include "vpn/tools/TOLM/TOLMBundle/redact/BundleRedactor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "vpn/tools/TOLM/TOLMBundle/ZipBuilder_test.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/RedactBundle_test.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/SummaryText.h"

namespace halvo {
namespace {

using test::BundleTexts;
using test::kTestKey;
using test::makeBundle;
using test::readBundle;
using test::row;
using test::summaryOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

class BundleRedactorTest : public testing::Test {
 protected:
  std::string in() const { return m_temp.file("in.zip"); }
  std::string out() const { return m_temp.file("out.zip"); }

  RedactOptions options() const {
    RedactOptions options;
    options.outPath = out();
    return options;
  }

  // The texts of the redacted bundle.
  BundleTexts redacted(const BundleTexts& texts, const RedactOptions& options) {
    makeBundle(in(), texts);
    StandIns standIns(kTestKey);
    EXPECT_EQ("", test::redactBundle(in(), options, standIns));
    return readBundle(out());
  }
  BundleTexts redacted(const BundleTexts& texts) { return redacted(texts, options()); }

  test::TempFolder m_temp;
};

TEST_F(BundleRedactorTest, ANameFoundInOneFileIsReplacedInAll) {
  const BundleTexts texts = redacted({{"a.txt", "ask jane.doe"}, {"b.txt", "/home/jane.doe/x"}});
  EXPECT_THAT(texts[0].second, MatchesRegex("ask user-.{10}"));
  EXPECT_THAT(texts[1].second, MatchesRegex("/home/user-.{10}/x"));
  EXPECT_EQ(texts[0].second.substr(4), texts[1].second.substr(6, 15));
}

// All texts are read twice; the one without room for that used to end the redaction.
TEST_F(BundleRedactorTest, ATextThatUnpacksToTooMuchIsLeftOutAndTheOthersAreRedacted) {
  makeBundle(in(),
             {{"small.log", "user=jane.doe"}, {"large.log", std::string(60000, 'x')}, {"last.log", "ok"}});
  BundleLimits limits;
  limits.bytes = 100000;
  limits.expansion = 1;
  BundleReader reader(limits);
  ASSERT_EQ("", reader.open(in(), ""));
  StandIns standIns(kTestKey);
  const RedactOptions given = options();
  BundleRedactor redactor(reader, standIns, given);
  ASSERT_EQ("", redactor.run());
  EXPECT_EQ(redactor.leftOut(), 1U);
  const BundleTexts texts = readBundle(out());
  ASSERT_EQ(texts.size(), 3U);
  EXPECT_THAT(texts[0].second, MatchesRegex("user=user-.{10}"));
  EXPECT_EQ(texts[1].second, "ok");
  EXPECT_THAT(texts[2].second, HasSubstr("large.log (it can't be read: the bundle unpacks to more"));
}

// A row takes a file of its own section's folder first, and each row another.
TEST_F(BundleRedactorTest, RowsOfOneNameAreTheFilesOfTheirFolderAndThenOfOthers) {
  const BundleTexts texts =
      redacted({{"Other/a.log", std::string("\0", 1)},
                {"Logs/a.log", "user=jane.doe"},
                {"summary.txt", summaryOf({row("one", "a.log", "13 bytes"), row("two", "a.log", "1 bytes"),
                                           row("three", "a.log", "7 bytes")})}});
  ASSERT_EQ(texts.size(), 3U);
  const Summary summary = readSummary(texts[1].second);
  ASSERT_EQ(summary.sections.size(), 1U);
  ASSERT_EQ(summary.sections[0].included.size(), 2U);
  EXPECT_EQ(summary.sections[0].included[0].last, "20 bytes");
  EXPECT_EQ(summary.sections[0].included[1].id, "three");
  ASSERT_EQ(summary.sections[0].omitted.size(), 1U);
  EXPECT_EQ(summary.sections[0].omitted[0].id, "two");
}

TEST_F(BundleRedactorTest, OrderAndTimesStay) {
  makeBundle(in(), {{"z/z.log", "1"}, {"a/a.log", "2"}, {"summary.txt", "3"}, {"m.log", ""}});
  StandIns standIns(kTestKey);
  ASSERT_EQ("", test::redactBundle(in(), options(), standIns));
  BundleReader before;
  BundleReader after;
  ASSERT_EQ("", before.open(in(), ""));
  ASSERT_EQ("", after.open(out(), ""));
  ASSERT_EQ(before.entries().size() + 1, after.entries().size());
  for (std::size_t i = 0; i < before.entries().size(); ++i) {
    EXPECT_EQ(before.entries()[i].name, after.entries()[i].name);
    EXPECT_EQ(before.entries()[i].dosTime, after.entries()[i].dosTime);
  }
  EXPECT_EQ(kRedactionEntry, after.entries().back().name);
}

TEST_F(BundleRedactorTest, NamesOfEntriesAreRedactedLikeTexts) {
  const BundleTexts texts =
      redacted({{"Logs/jane.doe-10.1.2.3.log", "x"}, {"Logs/x.log", "/home/jane.doe 10.1.2.3"}});
  EXPECT_THAT(texts[0].first, MatchesRegex("Logs/user-.{10}-250\\.[0-9.]+\\.log"));
  const std::string user = texts[0].first.substr(5, 15);
  EXPECT_THAT(texts[1].second, HasSubstr(user));
}

// What stood in a file of that name went over as it was, up to a mebibyte.
TEST_F(BundleRedactorTest, AGatheredFileThatIsCalledLikeTheReportIsRedacted) {
  const BundleTexts texts = redacted({{"redaction.txt", "password=hunter2secret\n"}});
  ASSERT_EQ(2U, texts.size());
  EXPECT_EQ("redaction.txt-2", texts[0].first);
  EXPECT_EQ("password=REDACTED\n", texts[0].second);
  EXPECT_EQ(kRedactionEntry, texts[1].first);
}

TEST_F(BundleRedactorTest, AnEarlierReportIsRedactedAsWell) {
  const std::string report = redacted({{"a.txt", "x"}}).back().second;
  const BundleTexts texts = redacted(
      {{"a.txt", "/home/jane.doe"}, {"redaction.txt", report + "  Logs/jane.doe.log: secret 12345678\n"}});
  EXPECT_THAT(texts[1].second, Not(HasSubstr("jane.doe")));
  EXPECT_THAT(texts[1].second, HasSubstr(".log: secret 12345678\n"));
  EXPECT_EQ(0U, texts[1].second.find(report));
}

TEST_F(BundleRedactorTest, AnEmptyFileThatIsCalledLikeTheReportMakesNoSecondEntryOfThatName) {
  const BundleTexts texts = redacted({{"redaction.txt", ""}});
  ASSERT_EQ(2U, texts.size());
  EXPECT_NE(texts[0].first, texts[1].first);
}

TEST_F(BundleRedactorTest, ANameThatStaysIsGivenToNoOtherEntry) {
  const BundleTexts texts = redacted({{"token=abcdef123456", "1"}, {"token=REDACTED", "2"}});
  EXPECT_EQ("token=REDACTED-2", texts[0].first);
  EXPECT_EQ("token=REDACTED", texts[1].first);
}

TEST_F(BundleRedactorTest, NamesThatAreToldApartByANumberStayWhenRedactedAgain) {
  // The first of each pair is no text and is left out: its name isn't there the second time.
  const BundleTexts once = redacted({{"token=abcdef123456", std::string(4, '\0')},
                                     {"token=abcdef654321", "1"},
                                     {"auth: Bearer abcdef12", std::string(4, '\0')},
                                     {"auth: Bearer abcdef34", "2"},
                                     {"a-jane.doe@acme.example", std::string(4, '\0')},
                                     {"a-jane.doe@ACME.example", "3"}});
  EXPECT_EQ("token=REDACTED-2", once[0].first);
  EXPECT_EQ(once, redacted(once));
}

TEST_F(BundleRedactorTest, TheSummaryIsRedactedThroughItsBrokenCells) {
  const std::string name = "jane.doe-on-janes-laptop-of-acme.log";
  const BundleTexts texts = redacted({{"Logs/" + name, "user=jane.doe hostname=janes-laptop-of-acme"},
                                      {"summary.txt", summaryOf({row("agent", name, "47 bytes")})}});
  const Summary summary = readSummary(texts[1].second);
  EXPECT_EQ("", summary.fault);
  EXPECT_THAT(summary.user, MatchesRegex("user-.{10}"));
  EXPECT_THAT(summary.bundlePath, MatchesRegex("/home/user-.{10}/Desktop/TOLMBundle_0315_1042\\.zip"));
  ASSERT_EQ(1U, summary.sections[0].included.size());
  EXPECT_EQ(wrappedKey(texts[0].first.substr(5), kSummaryNameWidth), summary.sections[0].included[0].nameKey);
  EXPECT_THAT(texts[1].second, Not(HasSubstr("jane")));
}

// Unpacked, and packed again as a folder.
TEST_F(BundleRedactorTest, TheSummaryIsOneInAFolderAboveEverythingToo) {
  const std::string name = "jane.doe-on-janes-laptop-of-acme.log";
  const std::string text = "user=jane.doe hostname=janes-laptop-of-acme";
  for (const std::string top : {"TOLMBundle_0315/", "of/TOLMBundle_0315/"}) {
    const BundleTexts texts = redacted({{top, ""},
                                        {top + "Other/" + name, "x"},
                                        {top + "Logs/" + name, text},
                                        {top + "summary.txt", summaryOf({row("agent", name, "43 bytes")})}});
    ASSERT_EQ(5U, texts.size());
    const Summary summary = readSummary(texts[3].second);
    EXPECT_EQ("", summary.fault);
    EXPECT_THAT(summary.user, MatchesRegex("user-.{10}"));
    const SummaryRow& first = summary.sections[0].included[0];
    EXPECT_EQ(wrappedKey(texts[2].first.substr(top.size() + 5), kSummaryNameWidth), first.nameKey);
    EXPECT_EQ(std::to_string(texts[2].second.size()) + " bytes", first.last) << "not the other folder's";
    EXPECT_THAT(texts[3].second, Not(HasSubstr("jane")));
    EXPECT_EQ(texts, redacted(texts));
    // With the report in the folder.
    BundleTexts again = texts;
    again[4].first = top + again[4].first;
    EXPECT_EQ(again, redacted(again));
  }
  // Packed by a system that puts a folder of its own beside it.
  const BundleTexts beside = redacted({{"B/Logs/" + name, text},
                                       {"B/summary.txt", summaryOf({row("agent", name, "43 bytes")})},
                                       {"__MACOSX/B/._summary.txt", "x"}});
  EXPECT_EQ("", readSummary(beside[1].second).fault);
  EXPECT_THAT(beside[1].second, Not(HasSubstr("jane")));
  // A gathered file that looks like a summary, deeper than the bundle's own.
  const std::string other = summaryOf({row("agent", name, "43 bytes")});
  const BundleTexts texts =
      redacted({{"B/Logs/old.txt", other}, {"B/Logs/" + name, text}, {"B/summary.txt", other}});
  EXPECT_EQ("", readSummary(texts[2].second).fault);
  EXPECT_THAT(texts[2].second, Not(HasSubstr("jane")));
}

TEST_F(BundleRedactorTest, SizesInTheSummaryAreTheNewOnes) {
  const BundleTexts texts =
      redacted({{"Logs/a.log", "10.1.2.3 10.1.2.3"},
                {"Logs/b.log", "same"},
                {"summary.txt", summaryOf({row("a", "a.log", "17 bytes"), row("b", "b.log", "4 bytes")})}});
  const Summary summary = readSummary(texts[2].second);
  EXPECT_EQ(std::to_string(texts[0].second.size()) + " bytes", summary.sections[0].included[0].last);
  EXPECT_EQ("4 bytes", summary.sections[0].included[1].last);
}

TEST_F(BundleRedactorTest, ASummaryWithoutFindsStaysByteForByte) {
  Summary summary = readSummary(summaryOf(
      {row("an-id-that-is-longer-than-its-column", "a-name-that-is-longer-than-its-column.log", "1.50K")}));
  summary.user = "root";
  summary.bundlePath = "/tmp/x.zip";
  summary.sections[0].omitted.push_back(
      {"m", "none*.log", "", "Files that are not there", "/tmp/none*.log not found on client machine."});
  summary.sections[0].notes = {"The file(s) of ID optional is/are not included by default by this config.",
                               "two\n   lines"};
  summary.failedDocuments = {"/etc/a.xml"};
  summary.hasUnknownHeading = false;
  const std::string text = summaryText(summary);
  EXPECT_EQ(text, redacted({{"summary.txt", text}})[0].second);
}

TEST_F(BundleRedactorTest, WhatIsNoTextIsLeftOutAndListed) {
  const std::string binary("core\0dump jane", 14);
  const BundleTexts texts =
      redacted({{"Logs/core", binary},
                {"Logs/a.log", "x"},
                {"Logs/bits", std::string(50, '\x02') + "text"},
                {"summary.txt", summaryOf({row("c", "core", "14 bytes"), row("a", "a.log", "1 bytes")})}});
  ASSERT_EQ(3U, texts.size());
  EXPECT_THAT(texts[2].second, HasSubstr("Left out:\n  Logs/core (not a text)\n  Logs/bits (not a text)\n"));
  const Summary summary = readSummary(texts[1].second);
  ASSERT_EQ(1U, summary.sections[0].included.size());
  ASSERT_EQ(1U, summary.sections[0].omitted.size());
  EXPECT_EQ("core", summary.sections[0].omitted[0].name);
}

TEST_F(BundleRedactorTest, BinaryFilesAreKeptOnDemand) {
  RedactOptions keep = options();
  keep.keepBinary = true;
  const std::string binary("core\0dump", 9);
  EXPECT_EQ(binary, redacted({{"core", binary}}, keep)[0].second);
}

TEST_F(BundleRedactorTest, TheReportTellsKindsAndCountsAndNoValue) {
  const BundleTexts texts = redacted({{"a.log", "10.1.2.3 10.1.2.4 password=hunter2"}, {"b.log", "nothing"}});
  const std::string& report = texts.back().second;
  EXPECT_THAT(report, HasSubstr("  a.log: address 2 secret 1\n"));
  EXPECT_THAT(report, Not(HasSubstr("b.log")));
  EXPECT_THAT(report, Not(HasSubstr("10.1.2.3")));
  EXPECT_THAT(report, Not(HasSubstr("hunter2")));
}

TEST_F(BundleRedactorTest, RedactingABundleTwiceChangesNothing) {
  const BundleTexts once =
      redacted({{"Logs/jane.doe.log", "/home/jane.doe 10.1.2.3 vpn.acme.de password=hunter22"},
                {"summary.txt", summaryOf({row("a", "jane.doe.log", "52 bytes")})}});
  RedactOptions again = options();
  again.outPath = m_temp.file("again.zip");
  StandIns standIns;
  ASSERT_EQ("", test::redactBundle(out(), again, standIns));
  EXPECT_EQ(once, readBundle(again.outPath));
}

TEST_F(BundleRedactorTest, MarksOfAnEarlierRedactionAreNoFinds) {
  const std::string key(64, 'k');
  const BundleTexts once = redacted(
      {{"key.pem", "-----BEGIN RSA PRIVATE KEY-----\n" + key + "\n-----END RSA PRIVATE KEY-----\n"},
       {"cut.pem", "-----BEGIN RSA PRIVATE KEY-----\n" + key + "\n"},
       {"a.log",
        "Authorization: Basic amFuZTpodW50ZXIy\nuser=jdoe7 token=abc12345\n10.1.2.3 3c:52:82:aa:bb:cc\n"
        "x=%3a84.17.52.3 amFuZUBhY21lLWNvcnAuZGU=\n"}});
  RedactOptions again = options();
  again.outPath = m_temp.file("again.zip");
  StandIns standIns;
  BundleReader reader(redactLimits());
  ASSERT_EQ("", reader.open(out(), ""));
  BundleRedactor redactor(reader, standIns, again);
  ASSERT_EQ("", redactor.run());
  EXPECT_EQ(once, readBundle(again.outPath)) << "redaction.txt too";
  EXPECT_EQ(0U, redactor.counts().total());
}

TEST_F(BundleRedactorTest, NamesInUtf8StaySuch) {
  {
    BundleWriter writer;
    ASSERT_EQ("", writer.open(in(), ""));
    for (const bool isUtf8 : {true, false}) {
      BundleEntryInfo information;
      information.name = isUtf8 ? "\u00fc/\u00f1.txt" : "old/\x84.txt";
      information.hasUtf8Name = isUtf8;
      ASSERT_EQ("", writer.begin(information));
      ASSERT_EQ("", writer.write("x", 1));
      ASSERT_EQ("", writer.end());
    }
    ASSERT_EQ("", writer.finish());
  }
  StandIns standIns;
  ASSERT_EQ("", test::redactBundle(in(), options(), standIns));
  BundleReader reader;
  ASSERT_EQ("", reader.open(out(), ""));
  EXPECT_EQ("\u00fc/\u00f1.txt", reader.entries()[0].name);
  EXPECT_TRUE(reader.entries()[0].hasUtf8Name);
  EXPECT_FALSE(reader.entries()[1].hasUtf8Name);
}

TEST_F(BundleRedactorTest, FilesThatAgreedAgreeAfterwards) {
  const std::string text = "/home/jane.doe 10.1.2.3 2a02:8071::1 token=abc12345\n";
  const BundleTexts texts = redacted({{"a", text}, {"b", "other"}, {"c", text}});
  EXPECT_EQ(texts[0].second, texts[2].second);
  EXPECT_NE(text, texts[0].second);
}

TEST_F(BundleRedactorTest, HowManyThreadsWorkMakesNoDifference) {
  BundleTexts texts;
  for (int i = 0; i < 40; ++i) {
    texts.emplace_back(std::to_string(i) + ".log",
                       "/home/user" + std::to_string(i) + "x/ 10.1." + std::to_string(i) + ".3 81.2." +
                           std::to_string(i) + ".4\n" + std::string(static_cast<std::size_t>(i) * 1000, 'x') +
                           "\n user7x user39x");
  }
  RedactOptions one = options();
  one.threads = 1;
  const BundleTexts first = redacted(texts, one);
  RedactOptions many = options();
  many.threads = 7;
  EXPECT_EQ(first, redacted(texts, many));
}

TEST_F(BundleRedactorTest, TheNewBundleIsEncryptedWithItsOwnPassword) {
  makeBundle(in(), {{"a.log", "10.1.2.3"}, {"core", std::string("\0x", 2)}}, "old one");
  StandIns standIns(kTestKey);
  RedactOptions options = this->options();
  options.password = "new one";
  options.keepBinary = true;
  ASSERT_EQ("", test::redactBundle(in(), options, standIns, "old one"));
  BundleReader reader;
  EXPECT_NE("", reader.open(out(), "old one"));
  const BundleTexts texts = readBundle(out(), "new one");
  EXPECT_THAT(texts[0].second, testing::StartsWith("250."));
  EXPECT_EQ(std::string("\0x", 2), texts[1].second);
}

TEST_F(BundleRedactorTest, AFailureLeavesNothingBehind) {
  makeBundle(in(), {{"a.log", "10.1.2.3"}});
  std::filesystem::create_directory(out());
  StandIns standIns(kTestKey);
  EXPECT_NE("", test::redactBundle(in(), options(), standIns));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_temp.path())) {
    names.push_back(entry.path().filename());
  }
  EXPECT_THAT(names, testing::UnorderedElementsAre("in.zip", "out.zip"));
}

TEST_F(BundleRedactorTest, AFolderThatIsNotThereIsTold) {
  makeBundle(in(), {{"a.log", "x"}});
  RedactOptions options = this->options();
  options.outPath = m_temp.file("none/out.zip");
  StandIns standIns(kTestKey);
  EXPECT_THAT(test::redactBundle(in(), options, standIns), HasSubstr("none/out.zip"));
}

TEST_F(BundleRedactorTest, AnEntryThatIsDamagedIsLeftOutAndListed) {
  makeBundle(in(), {{"a.log", "some text that is long enough to be hurt"}, {"b.log", "10.1.2.3"}});
  std::string bytes = test::readFile(in());
  const std::size_t at = bytes.find("a.log") + 5;
  bytes[at + 4] = static_cast<char>(bytes[at + 4] ^ 0x55);
  test::writeFile(in(), bytes);
  StandIns standIns(kTestKey);
  ASSERT_EQ("", test::redactBundle(in(), options(), standIns));
  const BundleTexts texts = readBundle(out());
  ASSERT_EQ(2U, texts.size());
  EXPECT_EQ("b.log", texts[0].first);
  EXPECT_THAT(texts[1].second, HasSubstr("a.log (it can't be read: its bytes are damaged)"));
}

TEST_F(BundleRedactorTest, WhyAnEntryCannotBeReadIsToldWithoutItsName) {
  const BundleTexts texts = {{"vpn.acme.de.log", "some text that is long enough to be hurt"},
                             {"b.log", "host vpn.acme.de"},
                             {"summary.txt", summaryOf({row("a", "vpn.acme.de.log", "40 bytes")})}};
  for (const std::string password : {"", "word"}) {
    makeBundle(in(), texts, password);
    std::string bytes = test::readFile(in());
    const std::size_t at = bytes.find("vpn.acme.de.log") + 15;
    bytes[at + 4] = static_cast<char>(bytes[at + 4] ^ 0x55);
    test::writeFile(in(), bytes);
    RedactOptions options = this->options();
    options.password = password;
    StandIns standIns(kTestKey);
    BundleReader reader(redactLimits());
    ASSERT_EQ("", reader.open(in(), password));
    BundleRedactor redactor(reader, standIns, options);
    ASSERT_EQ("", redactor.run());
    const std::string cause =
        password.empty()
            ? "its bytes are damaged"
            : "its (bytes are damaged|checksum is wrong), or it is encrypted with another password";
    EXPECT_THAT(redactor.entries()[0].fault, MatchesRegex(cause));
    EXPECT_EQ("", redactor.entries()[1].fault);
    EXPECT_EQ("Left out by redaction: it can't be read: " + redactor.entries()[0].fault,
              redactor.entries()[0].leftOut);
    const std::string summary = readBundle(out(), password)[1].second;
    ASSERT_EQ(1U, readSummary(summary).sections[0].omitted.size());
    EXPECT_EQ(redactor.entries()[0].leftOut, readSummary(summary).sections[0].omitted[0].last);
    EXPECT_THAT(redactor.report() + summary, Not(HasSubstr("acme")));
  }
}

TEST_F(BundleRedactorTest, WhatTheTableOfContentsTellsOfAnEntryIsToldToo) {
  test::ZipEntry packed{"packed", "text"};
  packed.method = 12;
  test::ZipEntry link{"link", "/etc/hosts"};
  link.attributes = 0120777U << 16U;
  const test::ZipEntry twice{"twice", "text"};
  test::writeFile(
      in(), test::ZipBuilder().add(packed).add(link).add(twice).add(twice).add({"a.log", "10.1.2.3"}).take());
  StandIns standIns(kTestKey);
  ASSERT_EQ("", test::redactBundle(in(), options(), standIns));
  const std::string report = readBundle(out()).back().second;
  EXPECT_THAT(report,
              HasSubstr("\nLeft out:\n"
                        "  packed (it can't be read: its compression method 12 isn't known here)\n"
                        "  link (it can't be read: it is a link)\n"
                        "  twice (it can't be read: another entry in front of it has the same name)\n"));
}

TEST_F(BundleRedactorTest, NamesThatBecomeTheSameAreToldApart) {
  const BundleTexts texts = redacted({{"jane.doe.log", "/home/jane.doe"}, {"JANE.DOE.log", "x"}});
  EXPECT_NE(texts[0].first, texts[1].first);
}

TEST_F(BundleRedactorTest, AMapMakesTheNextBundleAgree) {
  makeBundle(in(), {{"a.log", "81.2.69.142 /home/jane.doe vpn.acme.de 00:1b:21:3a:4f:99"}});
  StandIns first;
  first.startRecording();
  ASSERT_EQ("", test::redactBundle(in(), options(), first));
  const BundleTexts one = readBundle(out());
  StandIns second;
  ASSERT_EQ("", second.load(first.save()));
  ASSERT_EQ("", test::redactBundle(in(), options(), second));
  EXPECT_EQ(one, readBundle(out()));
  EXPECT_THAT(first.save(), HasSubstr("\tjane.doe\n"));
}

}  // namespace
}  // namespace halvo
