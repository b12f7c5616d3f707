// Secrets: those that keys tell, and those that tell themselves, keys in PEM and password hashes.

#include <algorithm>
#include <string>
#include <unordered_set>

#include "vpn/tools/TOLM/TOLMBundle/redact/TextBytes.h"
#include "vpn/tools/TOLM/TOLMBundle/redact/TextRedactor.h"

namespace halvo {

namespace {

constexpr unsigned kPemTailLines = 400;
constexpr std::size_t kShortestKnownSecret = 8;
constexpr std::size_t kShortestPemRun = 20;
constexpr std::size_t kLongestBehind = 24;
constexpr std::size_t kShortestCrypt = 16;
constexpr std::size_t kFewestCryptLetters = 10;

bool isPemByte(unsigned char c) {
  return isWordByte(c) || c == '+' || c == '/' || c == '=' || isSpaceByte(c) || c == ':' || c == ',' ||
         c == '\\' || c == '-' || c == '#' || c == '.';
}

// What begins with '/' and ends so is a key more likely than a path.
bool isPaddedBase64(std::string_view text) {
  constexpr std::size_t kShortest = 16;
  const std::string_view digits = text.substr(0, text.find('='));
  return digits.size() < text.size() && text.size() >= kShortest && text.size() % 4 == 0 &&
         text.find_first_not_of('=', digits.size()) == std::string_view::npos &&
         std::all_of(digits.begin(), digits.end(), [](char c) {
           return isPlainByte(static_cast<unsigned char>(c)) || c == '+' || c == '/';
         });
}

// The line behind a key.
bool isKeyEnd(std::string_view text) {
  return isSame(text.substr(0, 8), "-----end") || text.starts_with("---- END");
}

// What stands for a secret, also with the number by which names of files that became the same are told apart.
bool isSecretMark(std::string_view text) {
  if (!text.starts_with(kSecretMark)) {
    return false;
  }
  text.remove_prefix(kSecretMark.size());
  return text.empty() || (text.size() > 1 && text.front() == '-' &&
                          text.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

}  // namespace

// Said of a secret, and no secret.
bool TextRedactor::saysNothing(std::string_view value) {
  static const std::unordered_set<std::string_view> words = {
      "true", "false", "yes", "no", "null", "none", "nil", "required", "missing", "empty", "invalid",
      "expired", "unset", "set", "not", "on", "off", "enabled", "disabled", "changed", "is", "was", "for",
      "failed", "unknown", "n/a", "(null)", "(none)", "{}", "[]", "%s", "ask", "always", "never", "default",
      "undefined", "prompt", "optional", "denied", "accepted", "rejected", "incorrect",
      // Where a system looks for its passwords, not one of them.
      "files", "compat"};
  if (value.empty() || isSecretMark(value) || value.front() == '<' || value.front() == '{' ||
      value.front() == '[' || value.find_first_not_of("*") == std::string_view::npos ||
      value.find_first_not_of(".") == std::string_view::npos) {
    return true;
  }
  std::string small(value.substr(0, 16));
  std::transform(small.begin(), small.end(), small.begin(),
                 [](char c) { return static_cast<char>(lowerByte(static_cast<unsigned char>(c))); });
  while (!small.empty() && (small.back() == ',' || small.back() == '.' || small.back() == ';')) {
    small.pop_back();
  }
  return value.size() <= 16 && words.contains(small);
}

// Of names that others have too: "render_pass=2", "PWD=/home/jane", "bearer: connected", "pin: 4 (gpio)",
// "otp: device 5a0f1 found". What stands for a name is no secret of the look's.
bool TextRedactor::isNoSecret(KeyLook look, const Value& value, std::string_view all) const {
  constexpr std::size_t kLongestCount = 2;
  constexpr std::size_t kShortestToken = 8;
  constexpr std::size_t kShortestNumber = 4;
  constexpr std::size_t kLongestNumber = 12;
  constexpr std::size_t kShortestCode = 5;
  constexpr std::size_t kLongestCode = 64;
  constexpr std::string_view kDigits = "0123456789";
  const bool isNumber = all.find_first_not_of(kDigits) == std::string_view::npos;
  const bool hasDigit = all.find_first_of(kDigits) != std::string_view::npos;
  switch (look) {
    case KeyLook::kSecret:
      // privatekey=/etc/ssl/key.pem, but not "PrivateKey = /AnzTF...=".
      return all.starts_with('/') && value.ending == Ending::kWord && !isPaddedBase64(all);
    case KeyLook::kSecretWord: {
      const bool isDrive = all.size() > 2 && all[1] == ':' && (all[2] == '\\' || all[2] == '/');
      return (isNumber && all.size() <= kLongestCount) || isDrive || all.starts_with('/') ||
             all.starts_with('~') || all.substr(0, kLongestBehind).find("://") != std::string_view::npos;
    }
    case KeyLook::kToken:
      // An address is made of these, and what stands for it may be longer.
      return all.size() < kShortestToken || !hasDigit || isNumber || all.starts_with('/') ||
             all.starts_with("0x") || all.find_first_of(" \t") != std::string_view::npos ||
             (all.find_first_of(".:") != std::string_view::npos &&
              all.find_first_not_of("0123456789abcdefABCDEF.:") == std::string_view::npos) ||
             holdsStandIn(all);
    case KeyLook::kPersonal: {
      if (isNumber) {
        return all.size() < kShortestNumber || all.size() > kLongestNumber;
      }
      const bool isCode = all.size() >= kShortestCode && all.size() <= kLongestCode && hasDigit &&
                          !isSame(all.substr(0, 4), "gpio") && !all.starts_with("0x") &&
                          std::all_of(all.begin(), all.end(), [](char c) {
                            return isPlainByte(static_cast<unsigned char>(c)) || c == '-';
                          });
      const bool isSentence = value.isColon && value.ending == Ending::kWord && !value.wasQuoted &&
                              isBlankByte(at(value.begin + all.size()));
      return !isCode || isSentence || holdsStandIn(all);
    }
    default:
      return false;
  }
}

TextRedactor::Place TextRedactor::takeSecret(const Value& value) {
  Place end = valueEnd(value);
  const bool isOpen = end - value.begin > kLongestValue;
  while (!isOpen && end > value.begin && isSpaceByte(at(end - 1))) {
    --end;
  }
  Place begin = value.begin;
  if (!isOpen && saysNothing(text(begin, end))) {
    return begin;
  }
  // A scheme in front of the secret stays: "Authorization: Bearer".
  for (const std::string_view scheme : {"bearer ", "basic ", "digest ", "negotiate ", "ntlm ", "token "}) {
    if (begin + scheme.size() < end &&
        isSame(std::string_view(m_Window).substr(begin, scheme.size()), scheme)) {
      begin += scheme.size();
    }
  }
  if (isSecretMark(text(begin, end)) || m_rKeep.keeps(RedactKind::kSecret)) {
    return std::max(value.begin, begin);
  }
  const std::string_view secret = text(begin, end);
  if (!isOpen && secret.size() >= kShortestKnownSecret &&
      secret.find_first_of("0123456789") != std::string_view::npos &&
      secret.find_first_of("\r\n") == std::string_view::npos) {
    found(RedactKind::kSecret, secret);
  }
  if (isOpen) {
    end = begin;
    m_Swallow = Swallow::kValue;
    m_SwallowValue = value;
    m_SwallowValue.begin = begin;
  }
  replace(begin, end, RedactKind::kSecret, kSecretMark);
  return std::max(end, begin);
}

// ["hunter2", "hunter3"]
TextRedactor::Place TextRedactor::takeSecretList(Place begin) {
  constexpr std::size_t kLongestList = 2048;
  Place place = begin + 1;
  while (place - begin < kLongestList && m_Swallow == Swallow::kNothing) {
    if (isSpaceByte(at(place)) || at(place) == ',') {
      ++place;
      continue;
    }
    if (at(place) != '"' && at(place) != '\'') {
      break;
    }
    Value value;
    value.ending = Ending::kQuote;
    value.quote = static_cast<char>(at(place));
    value.begin = place + 1;
    const Place end = valueEnd(value);
    const Place done = takeSecret(value);
    place = m_Swallow == Swallow::kNothing ? end + 1 : done;
  }
  return std::max(std::min(place, m_Window.size()), m_nCopied);
}

// -----BEGIN RSA PRIVATE KEY-----, and ---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ---- (RFC 4716). What logs make
// of them may be in small letters.
TextRedactor::Place TextRedactor::tryPem(Place begin) {
  constexpr std::size_t kBegin = 10;  // in both
  const std::string_view front = std::string_view(m_Window).substr(begin, kBegin);
  const bool isSsh2 = front == "---- BEGIN";
  if (!isSsh2 && !isSame(front, "-----begin")) {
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
  const std::string name = lowered(text(label, end));
  const bool isKey = name.find("key") != std::string::npos;
  const bool isCertificate = name.find("certificate") != std::string::npos;
  const RedactKind kind = isCertificate ? RedactKind::kCertificate : RedactKind::kSecret;
  Place place = end + dashes.size();
  if ((!isKey && !isCertificate) || name.find("public") != std::string::npos || m_rKeep.keeps(kind)) {
    return place;
  }
  // Line ends may be written out, as in JSON.
  const Place lineEnd = place;
  while (place - lineEnd < 8 &&
         (isSpaceByte(at(place)) || (at(place) == '\\' && (at(place + 1) == 'n' || at(place + 1) == 'r')))) {
    place += at(place) == '\\' ? 2U : 1U;
  }
  m_nPemLines = kPemTailLines;
  m_PemKind = kind;
  if (isSsh2) {
    return lineEnd;  // lines with names and hosts follow, and then the key's
  }
  std::size_t run = 0;
  while (run < kShortestPemRun &&
         (isWordByte(at(place + run)) || at(place + run) == '+' || at(place + run) == '/' ||
          at(place + run) == '#' || at(place + run) == '-' || at(place + run) == ':')) {
    ++run;
  }
  const std::string_view body = std::string_view(m_Window).substr(place, 8);
  if (place == lineEnd ||
      (run < kShortestPemRun && body != kSecretMark && !body.starts_with("Proc-") && !body.starts_with("#") &&
       !body.starts_with("Comment") && !body.starts_with("Version"))) {
    return lineEnd;
  }
  const std::string_view rest = std::string_view(m_Window).substr(place + body.size(), kLongestBehind);
  const std::string_view ending = text(lineEnd, place);
  if (isKeyEnd(body) ||
      (body == kSecretMark && rest.starts_with(ending) && isKeyEnd(rest.substr(ending.size())))) {
    return place;  // nothing, or what was redacted before
  }
  m_strPemLineEnd = std::string(text(lineEnd, place));
  m_Swallow = Swallow::kPem;
  replace(place, place, kind, kSecretMark);
  return place;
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
  if (at(begin) == '-' && isKeyEnd(std::string_view(m_Window).substr(begin, kLongestBehind))) {
    m_nPemLines = 0;
    return begin;
  }
  Place place = begin;
  while (place - begin < kLongestValue &&
         (isWordByte(at(place)) || at(place) == '+' || at(place) == '/' || at(place) == '=')) {
    ++place;
  }
  if (place - begin < kShortestPemRun) {
    // "REDACTED-----END": all in one line. The last line in front of it may be short.
    std::string_view behind = seen(place, kLongestBehind);
    m_nPemLines = isKeyEnd(behind) ? 0 : m_nPemLines;
    const bool isLine = behind.starts_with('\n') || behind.starts_with("\r\n");
    behind.remove_prefix(isLine ? behind.find('\n') + 1 : 0);
    if (!isLine || !isKeyEnd(behind)) {
      return begin;
    }
  }
  replace(begin, place, m_PemKind, kSecretMark);
  return place;
}

// $6$salt$hash, as in a shadow file.
TextRedactor::Place TextRedactor::tryCrypt(Place dollar) {
  Place place = dollar + 1;
  while (place - dollar < 5 && isWordByte(at(place))) {
    ++place;
  }
  if (at(place) != '$' || place == dollar + 1) {
    return dollar;
  }
  ++place;
  const Place front = place;
  std::size_t letters = 0;
  while (place - front < 512 && (isWordByte(at(place)) || at(place) == '/' || at(place) == '.' ||
                                 at(place) == '$' || at(place) == '=' || at(place) == ',')) {
    letters += isLetterByte(at(place)) ? 1 : 0;
    ++place;
  }
  // Of digits and dots alone an address and what stands for it may be, of unlike lengths.
  if (place - front < kShortestCrypt || letters < kFewestCryptLetters) {
    return dollar;
  }
  replace(dollar, place, RedactKind::kSecret, kSecretMark);
  return place;
}

// Goes on with a secret whose front was replaced: nothing of it is handed out.
void TextRedactor::swallow() {
  if (m_Swallow == Swallow::kValue) {
    Value rest = m_SwallowValue;
    rest.begin = m_nPlace;
    const Place end = valueEnd(rest);
    const Place reached = std::min(end, m_nPlace + kLongestValue);
    if (reached == end && end < m_Window.size()) {
      m_Swallow = Swallow::kNothing;
    }
    m_nPlace = std::max(reached, m_nPlace + (end < m_Window.size() ? 0U : 1U));
    m_nPlace = std::min(m_nPlace, m_Window.size());
    m_nCopied = m_nPlace;
    return;
  }
  Place place = m_nPlace;
  const Place bound = std::min(m_Window.size(), place + kLongestValue);
  while (place < bound && isPemByte(at(place)) &&
         (at(place) != '-' || !isKeyEnd(std::string_view(m_Window).substr(place, kLongestBehind)))) {
    ++place;
  }
  const bool ends = place < bound || place == m_Window.size();
  m_nPlace = m_nCopied = place;
  if (ends) {
    m_Swallow = Swallow::kNothing;
    if (m_pCollector == nullptr) {
      m_pOut->append(m_strPemLineEnd);
    }
    m_bLineBegins = place > 0 && at(place - 1) == '\n';
  }
}

}  // namespace halvo
