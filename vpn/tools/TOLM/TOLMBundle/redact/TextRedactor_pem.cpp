// Keys and certificates in PEM, in SSH2's form and in PuTTY's: whole, in the lines of a log, in one line, and
// as parts of URLs. What is taken for a key's body ends with the first line that can't be one.

#include <algorithm>
#include <string>

#include "vpn/tools/TOLM/TOLMBundle/redact/TextBytes.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/TextRedactor.h"

namespace halvo {

namespace {

constexpr unsigned kPemTailLines = 400;
constexpr unsigned kMostPemGroups = 400;
constexpr std::size_t kShortestPemRun = 20;
constexpr std::size_t kLongestKeyEnd = 24;
constexpr std::size_t kLongestPemGap = 96;
constexpr std::size_t kLongestPemLine = 4096;  // that is looked at at once
constexpr std::string_view kPemBegin = "-----begin";

// The line behind a key.
bool isKeyEnd(std::string_view text) {
  return isSame(text.substr(0, 8), "-----end") || text.starts_with("---- END");
}

bool isPemByte(unsigned char c) {
  return isPlainByte(c) || c == '+' || c == '/' || c == '=';
}

bool isHexText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isHexByte(static_cast<unsigned char>(c)); });
}

// Whether a group of such bytes is none but a key's: `isAlone`, with nothing else behind it in its line.
// Paths and words have no capitals among small letters and digits.
bool isKeyGroup(std::string_view group, bool isAlone) {
  bool hasCapital = false;
  bool hasSmall = false;
  bool hasOther = false;
  for (const char c : group) {
    hasCapital = hasCapital || (c >= 'A' && c <= 'Z');
    hasSmall = hasSmall || (c >= 'a' && c <= 'z');
    hasOther = hasOther || (c >= '0' && c <= '9') || c == '+' || c == '=';
  }
  return group.size() >= kShortestPemRun &&
         ((hasCapital && hasSmall && (hasOther || isAlone)) || isHexText(group));
}

// What a label says: "RSA PRIVATE KEY".
bool isKeyLabel(std::string_view label, RedactKind& kind) {
  const std::string name = lowered(label);
  const bool isCertificate = name.find("certificate") != std::string::npos;
  kind = isCertificate ? RedactKind::kCertificate : RedactKind::kSecret;
  return (isCertificate || name.find("key") != std::string::npos) && name.find("public") == std::string::npos;
}

}  // namespace

// Behind what may stand between two lines of a key: blanks, line ends, and those that are written out, as in
// JSON; `lines` are counted.
TextRedactor::Place TextRedactor::behindPemGap(Place place, unsigned& lines) const {
  const Place front = place;
  while (place - front < kLongestPemGap) {
    const unsigned char c = at(place);
    if (c == '\\') {
      Place letter = place + 1;
      while (at(letter) == '\\' && letter - place < 16) {
        ++letter;
      }
      if (at(letter) == 'n' || at(letter) == 'r' || at(letter) == 't') {
        lines += at(letter) == 'n' ? 1 : 0;
        place = letter + 1;
      } else if (isSpaceByte(at(letter))) {
        place = letter;
      } else {
        break;
      }
    } else if (c == '#' && at(place + 1) == '0' && at(place + 2) == '1') {
      lines += at(place + 3) == '2' ? 1 : 0;  // as a log writes a line end
      place += at(place + 3) == 0 ? 1U : 4U;
    } else if (isSpaceByte(c) || c == '#') {
      lines += c == '\n' ? 1 : 0;
      ++place;
    } else {
      break;
    }
  }
  return place;
}

bool TextRedactor::endsPemLine(Place place) const {
  for (const Place front = place; isBlankByte(at(place)) && place - front < kLongestPemGap;) {
    ++place;
  }
  const unsigned char c = at(place);
  return c == 0 || c == '\n' || c == '\r' || c == '\\' || c == '"' || c == '\'' || c == '`' || c == '<' ||
         c == '&' || c == '#' || isKeyEnd(std::string_view(m_Window).substr(place, kLongestKeyEnd));
}

// Behind "Proc-Type: 4,ENCRYPTED" and its like, which an empty line and a body follow.
TextRedactor::Place TextRedactor::behindPemHeaders(Place begin) const {
  constexpr unsigned kMostHeaders = 8;
  constexpr std::size_t kLongestHeader = 128;
  constexpr std::size_t kLongestName = 32;
  Place line = begin;
  for (unsigned header = 0; header < kMostHeaders; ++header) {
    Place place = line;
    while (place - line < kLongestName && (isPlainByte(at(place)) || at(place) == '-')) {
      ++place;
    }
    if (place == line || at(place) != ':' || at(place + 1) != ' ') {
      return begin;
    }
    while (place - line < kLongestHeader && at(place) >= ' ' && at(place) != '\\') {
      ++place;
    }
    unsigned lines = 0;
    const Place next = behindPemGap(place, lines);
    if (lines == 0) {
      return begin;
    }
    line = next;
    if (lines > 1) {
      return line;
    }
  }
  return begin;
}

// -----BEGIN RSA PRIVATE KEY-----, and ---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ---- (RFC 4716). What logs make
// of them may be in small letters.
TextRedactor::Place TextRedactor::tryPem(Place begin) {
  constexpr std::size_t kBegin = 10;  // in both
  const std::string_view front = std::string_view(m_Window).substr(begin, kBegin);
  const bool isSsh2 = front == "---- BEGIN";
  if (!isSsh2 && !isSame(front, kPemBegin)) {
    return begin;
  }
  const Place label = begin + kBegin;
  const std::string_view dashes = isSsh2 ? "----" : "-----";
  Place end = label;
  while (end - label < 64 && at(end) >= ' ' && (at(end) != '-' || at(end + 1) != '-')) {
    ++end;
  }
  if (std::string_view(m_Window).substr(end, dashes.size()) != dashes) {
    return begin;
  }
  RedactKind kind = RedactKind::kSecret;
  const Place lineEnd = end + dashes.size();
  if (!isKeyLabel(text(label, end), kind) || m_rKeep.keeps(kind)) {
    return lineEnd;
  }
  m_nPemLines = kPemTailLines;
  m_PemKind = kind;
  unsigned lines = 0;
  const Place first = behindPemGap(lineEnd, lines);
  if (isSsh2 || first == lineEnd) {
    return lineEnd;  // lines with names and hosts follow, and then the key's; or it goes on at once
  }
  if (std::string_view(m_Window).substr(first, kSecretMark.size()) == kSecretMark) {
    return first + kSecretMark.size();  // redacted before
  }
  const Place body = behindPemHeaders(first);
  Place last = body;
  while (last - body < kLongestPemLine && isPemByte(at(last))) {
    ++last;
  }
  if (!isPemGroup(body, last)) {
    return lineEnd;
  }
  beginPem(first, kind, false);
  m_nCopied = body;
  return body;
}

bool TextRedactor::isPemGroup(Place begin, Place end) const {
  const bool isAlone = endsPemLine(end);
  const unsigned char next = at(end);
  const bool goesOn = next == '-' || next == '_' || next == '.' || next == ':' || next == '@';
  return isKeyGroup(text(begin, end), isAlone) && (isAlone || !goesOn);
}

void TextRedactor::beginPem(Place body, RedactKind kind, bool isEncoded) {
  m_PemKind = kind;
  m_Pem = {};
  m_Pem.isEncoded = isEncoded;
  m_Swallow = Swallow::kPem;
  replace(body, body, kind, kSecretMark);
}

// "-----BEGIN+PRIVATE+KEY-----%0AMIIE...": in a URL or a form, its slashes written out or not.
TextRedactor::Place TextRedactor::tryEncodedPem(Place begin, Place end) {
  const std::string run = lowered(text(begin, end));
  const std::size_t front = run.find(kPemBegin);
  if (front == std::string::npos) {
    return begin;
  }
  const std::size_t label = front + kPemBegin.size();
  const std::size_t dashes = run.find("-----", label);
  RedactKind kind = RedactKind::kSecret;
  if (dashes == std::string::npos || dashes - label > 96 || (run[label] != '%' && run[label] != '+') ||
      !isKeyLabel(std::string_view(run).substr(label, dashes - label), kind) || m_rKeep.keeps(kind)) {
    return begin;
  }
  const Place lineEnd = begin + dashes + 5;
  const Place body = behindEncodedGap(lineEnd);
  Place last = body;
  while (last - body < kShortestPemRun && isPemByte(at(last))) {
    ++last;
  }
  if (std::string_view(m_Window).substr(body, kSecretMark.size()) == kSecretMark) {
    return body + kSecretMark.size();
  }
  if (last == body && (at(body) != '%' || !isEncodedPemByte(body))) {
    return begin;
  }
  beginPem(body, kind, true);
  return body;
}

// Behind line ends and blanks that are written with percent signs, once and more.
TextRedactor::Place TextRedactor::behindEncodedGap(Place place) const {
  const Place front = place;
  while (at(place) == '%' && place - front < kLongestPemGap) {
    Place digits = place + 1;
    while (at(digits) == '2' && at(digits + 1) == '5' && digits - place < 16) {
      digits += 2;
    }
    const std::string code = lowered(std::string_view(m_Window).substr(digits, 2));
    if (code != "0a" && code != "0d" && code != "20" && code != "09") {
      break;
    }
    place = digits + 2;
  }
  return place;
}

// One more group of a key's bytes, or the end of them.
void TextRedactor::swallowPem() {
  unsigned lines = 0;
  const Place begin = m_nPlace;
  const Place first = m_Pem.isOpen      ? begin
                      : m_Pem.isEncoded ? behindEncodedGap(begin)
                                        : behindPemGap(begin, lines);
  const Place bound = std::min(m_Window.size(), first + kLongestPemLine);
  Place last = first;
  while (last < bound && (isPemByte(at(last)) || (m_Pem.isEncoded && isEncodedPemByte(last)))) {
    ++last;
  }
  const bool isLong = last - first >= kShortestPemRun;
  const bool isAlone = endsPemLine(last);
  // The last line of all may be short, and behind it the sum of a block of OpenPGP's stands.
  const bool isSum = last - first == 5 && at(first) == '=';
  bool isBody = isAlone && !m_Pem.hadShort && m_Pem.groups > 0;
  if (isLong) {
    isBody = isPemGroup(first, last);
  } else if (isSum && isAlone) {
    isBody = true;
  }
  isBody = (isBody || m_Pem.isOpen || m_Pem.isEncoded) && last > first && lines <= 2 &&
           m_Pem.groups < kMostPemGroups;
  if (!isBody) {
    m_Swallow = Swallow::kNothing;
    return;
  }
  m_Pem.hadShort = m_Pem.hadShort || (!isLong && !m_Pem.isOpen && !isSum);
  m_Pem.isOpen = last - first == kLongestPemLine;
  ++m_Pem.groups;
  m_nPlace = m_nCopied = last;
}

// Of what is written with percent signs all but what ends the value, and but the line end behind the key.
bool TextRedactor::isEncodedPemByte(Place place) const {
  if (at(place) != '%') {
    return at(place) == '_' || at(place) == '.';
  }
  return !isKeyEnd(std::string_view(m_Window).substr(behindEncodedGap(place), kLongestKeyEnd));
}

// "Private-Lines: 8" of a key in the form of PuTTY: so many lines of Base64 follow.
TextRedactor::Place TextRedactor::tryKeyLines(Place begin, Place end) {
  constexpr unsigned kMostLines = 60;  // that are looked at at once
  constexpr std::size_t kLongestKeyLine = 76;
  Place place = end + 1;
  while (isBlankByte(at(place)) && place - end < 4) {
    ++place;
  }
  const unsigned lines = takeNumber(place, 3);
  // Line ends may be written out, as in JSON.
  const auto lineEnd = [this](Place from) -> std::size_t {
    const std::string_view rest = seen(from, 4);
    for (const std::string_view ending : {"\n", "\r\n", "\\n", "\\r\\n"}) {
      if (rest.starts_with(ending)) {
        return ending.size();
      }
    }
    return 0;
  };
  const Place body = place + lineEnd(place);
  if (body == place) {
    return begin;
  }
  Place last = body;
  unsigned done = 0;
  for (Place line = body; done < std::min(lines, kMostLines); ++done) {
    place = line;
    while (place - line <= kLongestKeyLine &&
           (isPlainByte(at(place)) || at(place) == '+' || at(place) == '/' || at(place) == '=')) {
      ++place;
    }
    const std::size_t ending = lineEnd(place);
    if (place == line || (done == 0 && place - line < kShortestPemRun) ||
        (ending == 0 && at(place) != 0 && at(place) != '"')) {
      break;
    }
    last = place;
    line = place + ending;
  }
  if (last == body) {
    return begin;
  }
  // The lines behind, each for itself.
  m_nPemLines = done < lines && done == kMostLines ? lines - done + 1 : 0;
  m_PemKind = RedactKind::kSecret;
  replace(body, last, RedactKind::kSecret, kSecretMark);
  return last;
}

// The lines of a PEM text with something else in front of each, as in a log.
TextRedactor::Place TextRedactor::tryPemTail(Place begin) {
  if (at(begin) == '-' && isKeyEnd(std::string_view(m_Window).substr(begin, kLongestKeyEnd))) {
    m_nPemLines = 0;
    return begin;
  }
  // What begins inside of such bytes ends with them, and is a key's group then only where no other letter
  // than hexadecimal ones is left.
  const bool isInside = begin < m_nPemEnd;
  Place place = isInside ? m_nPemEnd : begin;
  while (!isInside && place - begin < kLongestValue && isPemByte(at(place))) {
    ++place;
  }
  m_nPemEnd = place;
  if (place - begin < kShortestPemRun) {
    // "REDACTED-----END": all in one line. The last line in front of it may be short.
    std::string_view behind = seen(place, kLongestKeyEnd);
    m_nPemLines = isKeyEnd(behind) ? 0 : m_nPemLines;
    const bool isLine = behind.starts_with('\n') || behind.starts_with("\r\n");
    behind.remove_prefix(isLine ? behind.find('\n') + 1 : 0);
    if (!isLine || !isKeyEnd(behind)) {
      return begin;
    }
  } else if (isInside ? !isHexText(text(begin, place))
                      : !isKeyGroup(text(begin, place), endsPemLine(place))) {
    return begin;
  }
  replace(begin, place, m_PemKind, kSecretMark);
  return place;
}

}  // namespace halvo
