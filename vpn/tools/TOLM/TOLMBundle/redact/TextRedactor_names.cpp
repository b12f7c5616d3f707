// The finders of hosts, domains, e-mail addresses, users and home folders.

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "vpn/tools/TOLM/TOLMBundle/redact/EverydayWords.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/TextBytes.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/TextRedactor.h"

namespace halvo {

namespace {

constexpr std::size_t kMemos = 256;
constexpr std::size_t kLongestAuthority = 1024;
constexpr std::size_t kShortestLocalName = 5;

// URLs of these lead to a host whatever it is called; those of others may name a file or a setting.
bool namesHost(std::string_view scheme) {
  static const std::unordered_set<std::string_view> schemes = {
      "http",   "https",  "ws",    "wss",    "ftp",     "ftps",     "sftp",       "ssh",   "scp",   "ldap",
      "ldaps",  "smb",    "cifs",  "nfs",    "tcp",     "udp",      "tls",        "ssl",   "vpn",   "socks",
      "socks4", "socks5", "rdp",   "vnc",    "imap",    "imaps",    "smtp",       "smtps", "pop3",  "mqtt",
      "mqtts",  "amqp",   "redis", "mysql",  "mongodb", "postgres", "postgresql", "git",   "rsync", "svn",
      "sip",    "sips",   "xmpp",  "syslog", "telnet",  "ipp",      "ipps",       "dav",   "davs",  "webdav",
      "ntp",    "radius", "dns",   "doh",    "quic",    "grpc"};
  return schemes.contains(lowered(scheme));
}

bool isNumber(std::string_view text) {
  return text.find_first_not_of("0123456789.:") == std::string_view::npos;
}

// Asked in front of each line.
bool isMonth(std::string_view word) {
  constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  constexpr std::size_t kLength = 3;
  for (std::size_t i = 0; i < kMonths.size() && word.size() == kLength; i += kLength) {
    if (word[0] == kMonths[i] && word[1] == kMonths[i + 1] && word[2] == kMonths[i + 2]) {
      return true;
    }
  }
  return false;
}

// Programs that write to the system's log without their number behind the name.
bool isSystemProgram(std::string_view word) {
  return word == "kernel" || word == "systemd" || word == "sudo" || word == "su" ||
         word == "NetworkManager" || word == "dhclient";
}

// A name of everybody or nobody, a number, a variable.
bool isNobody(std::string_view user) {
  return user.empty() || isCommonWord(user) || isNumber(user) || StandIns::labelAt(user) == user.size() ||
         user == kSecretMark || user.front() == '$' || user.front() == '%' || user.front() == '.';
}

}  // namespace

TextRedactor::Memo& TextRedactor::memoOf(RedactKind kind, std::string_view name, bool& isNew) {
  if (m_Memos.empty()) {
    m_Memos.resize(kMemos);
  }
  std::size_t hash = static_cast<std::size_t>(kind);
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3U;
  }
  Memo& memo = m_Memos[(hash ^ hash >> 32U) % kMemos];
  isNew = memo.kind != kind || memo.name != name;
  if (isNew) {
    memo = {kind, std::string(name), {}, false};
  }
  return memo;
}

void TextRedactor::replaceUser(Place begin, Place end, Evidence evidence) {
  bool isNew = false;
  Memo& memo = memoOf(RedactKind::kUser, text(begin, end), isNew);
  if (isNew && !isNobody(memo.name) && !holdsStandIn(memo.name)) {
    memo.standIn = m_rStandIns.label(RedactKind::kUser, memo.name);
    memo.isEveryday = isEverydayText(memo.name);
  }
  const bool isProven = evidence == Evidence::kProven;
  if (memo.standIn.empty() && isDigitByte(at(begin))) {
    lookInto(begin, end);
  }
  if (memo.standIn.empty() || (memo.isEveryday && !isProven && mayBeWord(begin, end))) {
    return;
  }
  if (m_pCollector != nullptr && evidence != Evidence::kGuess &&
      (!memo.isFound || (isProven && memo.isEveryday && !memo.isProven))) {
    memo.isFound = true;
    memo.isProven = isProven;
    found(RedactKind::kUser, memo.name, isProven);
  }
  replace(begin, end, RedactKind::kUser, memo.standIn);
}

// Whether the everyday word at `begin` is no more than that here.
bool TextRedactor::mayBeWord(Place begin, Place end) const {
  const std::string_view word = text(begin, end);
  return isCalendarWord(word) ? isInDate(begin, end) : m_pKnown == nullptr || !m_pKnown->isProven(word);
}

// "Jan 15", "15/Jan/2026", "Thu Nov 20": with a capital the word is a day's or a month's where a number or
// another such word stands beside it.
bool TextRedactor::isInDate(Place begin, Place end) const {
  constexpr std::size_t kMostSigns = 2;
  constexpr std::size_t kLongestDay = 10;
  const auto isSign = [](unsigned char c) {
    return isBlankByte(c) || c == ',' || c == '.' || c == '-' || c == '/';
  };
  if (at(begin) < 'A' || at(begin) > 'Z') {
    return false;
  }
  Place next = end;
  while (next - end < kMostSigns && isSign(at(next))) {
    ++next;
  }
  Place nextEnd = next;
  while (nextEnd - next <= kLongestDay && isLetterByte(at(nextEnd))) {
    ++nextEnd;
  }
  Place last = begin;
  while (last > 0 && begin - last < kMostSigns && at(last - 1) != ',' && isSign(at(last - 1))) {
    --last;
  }
  Place first = last;
  while (first > 0 && last - first <= kLongestDay && isLetterByte(at(first - 1))) {
    --first;
  }
  // What stood there before an earlier redaction may have begun with a digit.
  const bool isBeforeStandIn = StandIns::labelAt(std::string_view(m_Window).substr(next, 32)) != 0;
  return (next > end && (isDigitByte(at(next)) || isBeforeStandIn || isCalendarWord(text(next, nextEnd)))) ||
         (last < begin && last > 0 && (isDigitByte(at(last - 1)) || isCalendarWord(text(first, last))));
}

TextRedactor::Memo& TextRedactor::hostMemo(Place begin, Place end) {
  bool isNew = false;
  Memo& memo = memoOf(RedactKind::kHost, text(begin, end), isNew);
  if (isNew && isHostText(memo.name) && !isReservedHost(memo.name) && !isCommonWord(memo.name) &&
      !holdsStandIn(memo.name)) {
    memo.standIn = m_rStandIns.host(memo.name);
  }
  memo.isEveryday = isNew ? isEverydayText(memo.name) : memo.isEveryday;
  return memo;
}

// A name that stands where a host is named. `isSure` as for users.
void TextRedactor::replaceHost(Place begin, Place end, bool isSure) {
  Memo& memo = hostMemo(begin, end);
  if (isSure && m_pCollector != nullptr && !memo.standIn.empty() && !memo.isFound) {
    memo.isFound = true;
    const HostParts parts = splitHost(memo.name);
    found(RedactKind::kHost, parts.base.empty() ? std::string_view(memo.name) : parts.base);
  }
  if (!memo.standIn.empty()) {
    replace(begin, end, RedactKind::kHost, memo.standIn);
  } else if (isDigitByte(at(begin))) {
    lookInto(begin, end);
  }
}

TextRedactor::Place TextRedactor::tryEmail(Place begin, Place end) {
  Place first = begin;
  while (first < end && !isWordByte(at(first))) {
    ++first;
  }
  Place last = end + 1;
  while (last - end < 256 &&
         (isWordByte(at(last)) || at(last) == '.' || at(last) == '-' || at(last) == '_')) {
    ++last;
  }
  while (last > end + 1 && !isWordByte(at(last - 1))) {
    --last;
  }
  if (first == end || last == end + 1) {
    return begin;
  }
  const std::string_view local = text(first, end);
  std::string_view domain = text(end + 1, last);
  if (domain.find('.') == std::string_view::npos || local.find('%') != std::string_view::npos) {
    return begin;
  }
  if (isNumber(domain)) {
    if (!isNumber(local)) {
      replaceUser(first, end);
    }
    return std::max(begin, m_nCopied);
  }
  if (const std::string_view front = domainOfFile(domain); !front.empty()) {
    domain = front;
    last = end + 1 + domain.size();
  }
  const bool stays = isReservedHost(domain);
  // "jane@Acme.DE": by itself such a domain could be a class and its member.
  const bool looks = hostLook(domain) != HostLook::kNone || hostLook(lowered(domain)) == HostLook::kStrong;
  if (!stays && !looks && (isNumber(local) || !mayBeMailDomain(domain))) {
    return begin;
  }
  if (stays) {
    // Of the distributions and standards, and what was redacted before.
    if (domain.ends_with(".example")) {
      replaceUser(first, end);
    } else if (isMakersHost(domain)) {
      // "toolbox@apple.com" is many people's.
      const bool isName = local.size() >= kShortestLocalName && local.find('.') != std::string_view::npos;
      replaceUser(first, end, isName ? Evidence::kNamed : Evidence::kGuess);
    } else if (m_pKnown != nullptr) {
      tryKnown(first);  // others are lists' and algorithms'
    }
    return std::max(last, m_nCopied);
  }
  // "cifs/filer.acme.de@ACME.DE": a service of a host, and its realm (RFC 4120).
  if (before(first) == '/' && hostLook(lowered(local)) == HostLook::kStrong) {
    replaceHost(first, end);
    replaceHost(end + 1, last);
    return std::max(last, m_nCopied);
  }
  if (m_pCollector != nullptr) {
    const HostParts parts = splitHost(domain);
    if (looks) {
      found(RedactKind::kHost, parts.base.empty() ? domain : parts.base);
    }
    if (local.size() >= kShortestLocalName && local.find('.') != std::string_view::npos) {
      found(RedactKind::kUser, local);
    }
    return last;
  }
  replace(first, last, RedactKind::kEmail, m_rStandIns.email(local, domain));
  return last;
}

// scheme://user:password@host
TextRedactor::Place TextRedactor::tryUrl(Place begin, Place end) {
  const Place front = end + 3;
  Place last = front;
  Place sign = 0;  // the last @
  while (last - front < kLongestAuthority) {
    const unsigned char c = at(last);
    if (c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '/' || c == '?' || c == '#' ||
        c == '`' || c == '\\' || c == 0x7f) {
      break;
    }
    sign = c == '@' ? last : sign;
    ++last;
  }
  // "jane:Qz9/xYt@proxy": what would be a port, and is none, ends with the '@'.
  const std::string_view name = text(front, last).substr(0, text(front, last).find(':'));
  const std::string_view port = text(std::min(front + name.size() + 1, last), last);
  const bool isOther = sign == 0 && isWordByte(at(front)) && !port.empty() && !isNumber(port) &&
                       isWordByte(static_cast<unsigned char>(port.front())) &&
                       hostLook(name) == HostLook::kNone && !isReservedHost(name) && !isNumber(name);
  if (isOther && (at(last) == '/' || at(last) == '?' || at(last) == '#')) {
    Place place = std::max(last, m_nUserTried);
    while (place - front < kLongestAuthority && at(place) > ' ' &&
           std::string_view("@\"'<>`\\\x7f").find(static_cast<char>(at(place))) == std::string_view::npos) {
      ++place;
    }
    m_nUserTried = place;
    sign = at(place) == '@' && isWordByte(at(place + 1)) ? place : 0;
    last = sign != 0 ? sign + kLongestAuthority : last;
  }
  Place host = front;
  if (sign != 0) {
    host = sign + 1;
    const std::size_t colon = text(front, sign).find(':');
    const Place userEnd = colon == std::string_view::npos ? sign : front + colon;
    const std::string_view user = text(front, userEnd);
    if (user.find('@') == std::string_view::npos && user.find('%') == std::string_view::npos) {
      replaceUser(front, userEnd);
    } else if (m_pCollector == nullptr && !user.empty()) {
      replace(front, userEnd, RedactKind::kUser, m_rStandIns.label(RedactKind::kUser, user));
    }
    if (userEnd + 1 < sign) {
      foundSecret(text(userEnd + 1, sign));
      replace(userEnd + 1, sign, RedactKind::kSecret, kSecretMark);
    }
  }
  Place hostEnd = host;
  while (hostEnd < last &&
         (isWordByte(at(hostEnd)) || at(hostEnd) == '.' || at(hostEnd) == '-' || at(hostEnd) == '_')) {
    ++hostEnd;
  }
  while (hostEnd > host && !isWordByte(at(hostEnd - 1))) {
    --hostEnd;
  }
  const std::string_view hostName = text(host, hostEnd);
  if (!isNumber(hostName) && (namesHost(text(begin, end)) || hostLook(hostName) != HostLook::kNone)) {
    replaceHost(host, hostEnd, sign != 0 || !isOther);
    return std::max(hostEnd, m_nCopied);
  }
  return std::max(host, m_nCopied);
}

TextRedactor::Place TextRedactor::tryHost(Place begin, Place end) {
  Place first = begin;
  Place last = end;
  while (first < last && !isWordByte(at(first))) {
    first += at(first) == '_' && isWordByte(at(first + 1)) ? 0 : 1;
    if (at(first) == '_') {
      break;
    }
  }
  while (last > first && !isWordByte(at(last - 1))) {
    --last;
  }
  const std::string_view name = text(first, last);
  if (name.find('.') == std::string_view::npos) {
    return begin;
  }
  if (const Place done = tryArpa(first, last); done > first) {
    return done;
  }
  if (const Place done = tryReversed(first, last); done > first) {
    return done;
  }
  const HostLook look = hostLook(name);
  // A profile is called by its gateway.
  if (const std::size_t size = name.ends_with(".ovpn") ? domainOfFile(name).size() : 0; size != 0) {
    replaceHost(first, first + size);
    return std::max(first + size, m_nCopied);
  }
  if (look != HostLook::kStrong || at(last) == '(') {
    return begin;
  }
  replaceHost(first, last);
  return std::max(end, m_nCopied);
}

// "com.acme.vpn", where acme.com is known.
TextRedactor::Place TextRedactor::tryReversed(Place begin, Place end) {
  const std::size_t dot = text(begin, end).find('.');
  if (m_pKnown == nullptr || dot > 6 || dot < 2 || end - begin > 255) {
    return begin;
  }
  std::vector<std::string_view> labels;
  for (Place front = begin; front <= end;) {
    const std::size_t size = std::min(text(front, end).find('.'), end - front);
    labels.push_back(text(front, front + size));
    front += size + 1;
  }
  std::string known;
  for (std::size_t count = 0; count < std::min<std::size_t>(3, labels.size()); ++count) {
    const std::string next = lowered(labels[count]);
    known = count == 0 ? next : next + "." + known;
    if (count == 0 || !m_pKnown->hasHost(known)) {
      continue;
    }
    std::string straight;
    for (std::size_t i = labels.size(); i > 0; --i) {
      straight += (straight.empty() ? "" : ".") + std::string(labels[i - 1]);
    }
    const std::string standIn = m_rStandIns.host(straight);
    std::string turned;
    for (std::size_t last = standIn.size(); last != std::string::npos;) {
      const std::size_t before = last == 0 ? std::string::npos : standIn.rfind('.', last - 1);
      const std::size_t start = before == std::string::npos ? 0 : before + 1;
      turned += (turned.empty() ? "" : ".") + standIn.substr(start, last - start);
      last = before;
    }
    replace(begin, end, RedactKind::kHost, turned);
    return end;
  }
  return begin;
}

// The machine's name in front of a log's line: "Mar 15 10:42:07 HOST prog", "2026-03-15T10:42:07+01:00 HOST
// prog".
void TextRedactor::tryLogHost(Place lineBegin) {
  constexpr std::size_t kWidestIndex = 3;  // in a table of interfaces
  if (at(lineBegin) == ' ' || at(lineBegin + kWidestIndex) == '.') {
    tryInterfaceLine(lineBegin);
    return;
  }
  Place place = lineBegin;
  const auto digits = [this, &place](std::size_t least, std::size_t most) {
    const Place first = place;
    while (place - first < most && isDigitByte(at(place))) {
      ++place;
    }
    return place - first >= least;
  };
  const auto sign = [this, &place](char c) {
    return at(place) == static_cast<unsigned char>(c) && ++place != 0;
  };
  const bool isOfSystem = isLetterByte(at(place));
  if (isOfSystem) {
    if (!isMonth(text(place, place + 3))) {
      return;
    }
    place += 3;
    if (!sign(' ')) {
      return;
    }
    sign(' ');  // in front of a day of one digit
    if (!digits(1, 2) || !sign(' ')) {
      return;
    }
  } else {
    if (!digits(4, 4) || !sign('-') || !digits(2, 2) || !sign('-') || !digits(2, 2) || !sign('T')) {
      return;
    }
  }
  if (!digits(2, 2) || !sign(':') || !digits(2, 2) || !sign(':') || !digits(2, 2)) {
    return;
  }
  if (at(place) == '.' || at(place) == ',') {
    ++place;
    if (!digits(1, 9)) {
      return;
    }
  }
  if (!sign('Z') && (at(place) == '+' || at(place) == '-')) {
    ++place;
    if (!digits(2, 4) || (sign(':') && !digits(2, 2))) {
      return;
    }
  }
  if (!sign(' ')) {
    return;
  }
  Place end = place;
  while (end - place < 256 && (isWordByte(at(end)) || at(end) == '.' || at(end) == '-' || at(end) == '_')) {
    ++end;
  }
  if (end == place || at(end) != ' ' || isNumber(text(place, end)) || !isWordByte(at(end - 1))) {
    return;
  }
  // "prog[123]:", "prog:" and "kernel:" follow. A log of a program's own has a level or a part of it there,
  // and behind a time in full what may be one is no name elsewhere.
  Place behind = end + 1;
  while (behind - end < 128 && at(behind) > ' ' && at(behind) != ':' && at(behind) != '[') {
    ++behind;
  }
  if (at(behind) != ':' && at(behind) != '[') {
    return;
  }
  if (end - place == 1 || hostMemo(place, end).isEveryday) {
    return;
  }
  const bool isSure = isOfSystem || at(behind) == '[' ||
                      text(place, end).find_first_of("0123456789-.") != std::string_view::npos ||
                      isSystemProgram(text(end + 1, behind));
  replaceHost(place, end, isSure);
  m_nPlace = std::max(end, m_nCopied);
}

}  // namespace halvo
