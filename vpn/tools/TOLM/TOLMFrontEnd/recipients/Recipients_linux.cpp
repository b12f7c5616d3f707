#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vpn/Common/Diagnostics/Log.h"
#include "vpn/Common/Utility/Holders.h"
#include "vpn/Common/Utility/TemporaryFolder.h"
#include "vpn/tools/TOLM/TOLMFrontEnd/recipients/Gpgme_linux.h"
#include "vpn/tools/TOLM/TOLMFrontEnd/recipients/Recipients.h"

namespace halvo {

namespace {

constexpr std::size_t kFingerprintDigits = 40;
constexpr char kSecret[] =
    "it holds a secret key, which belongs on no machine that makes bundles; gpg --export gives the "
    "public one";

// Everything below Keyring::make(), which has looked that they are there.
const GpgmeCalls& gpgme() {
  return *gpgmeCalls();
}

struct ContextReleaser {
  void operator()(gpgme_ctx_t context) const { gpgme().release(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<gpgme_ctx_t>, ContextReleaser>;

struct DataReleaser {
  void operator()(gpgme_data_t data) const { gpgme().data_release(data); }
};
using Data = std::unique_ptr<std::remove_pointer_t<gpgme_data_t>, DataReleaser>;

struct KeyReleaser {
  void operator()(gpgme_key_t key) const { gpgme().key_unref(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<gpgme_key_t>, KeyReleaser>;

std::string errorText(gpgme_error_t error) {
  char text[256] = "";
  static_cast<void>(gpgme().strerror_r(error, text, sizeof(text)));
  return text;
}

// A context on the keyring in `home`; empty for the user's own.
Context makeContext(const std::string& home) {
  gpgme_ctx_t raw = nullptr;
  if (gpgme().new_context(&raw) != 0) {
    return nullptr;
  }
  Context context(raw);
  if (gpgme().set_protocol(raw, GPGME_PROTOCOL_OpenPGP) != 0 ||
      (!home.empty() &&
       gpgme().ctx_set_engine_info(raw, GPGME_PROTOCOL_OpenPGP, nullptr, home.c_str()) != 0)) {
    return nullptr;
  }
  // Nothing is fetched: a key is what its file or the keyring holds, and no server learns of the run.
  gpgme().set_offline(raw, 1);
  gpgme().set_armor(raw, 0);
  return context;
}

Data makeData() {
  gpgme_data_t raw = nullptr;
  return gpgme().data_new(&raw) == 0 ? Data(raw) : nullptr;
}

Data makeFileData(int descriptor) {
  gpgme_data_t raw = nullptr;
  return gpgme().data_new_from_fd(&raw, descriptor) == 0 ? Data(raw) : nullptr;
}

// The digits of a fingerprint without blanks, in capitals; empty where `text` is something else.
std::string fingerprintOf(const std::string& text) {
  std::string digits;
  for (const char character : text) {
    if (character == ' ') {
      continue;
    }
    if (std::isxdigit(static_cast<unsigned char>(character)) == 0) {
      return "";
    }
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  }
  return digits.size() == kFingerprintDigits ? digits : "";
}

// Whether a file begins as a secret key does, by its armor's first line or its packet's tag (RFC 4880,
// sections 6.2 and 4.3).
bool isSecretKey(int file) {
  constexpr std::string_view kArmor = "-----BEGIN PGP PRIVATE KEY BLOCK-----";
  constexpr unsigned kSecretKey = 5;
  constexpr unsigned kSecretSubkey = 7;
  char front[1024];
  const ssize_t got = pread(file, front, sizeof(front), 0);
  const std::string_view text(front, got > 0 ? static_cast<std::size_t>(got) : 0);
  const unsigned first = text.empty() ? 0 : static_cast<unsigned char>(text.front());
  const unsigned tag = (first & 0x40U) != 0 ? first & 0x3fU : (first >> 2U) & 0x0fU;
  return text.find(kArmor) != std::string_view::npos ||
         ((first & 0x80U) != 0 && (tag == kSecretKey || tag == kSecretSubkey));
}

// Why nothing can be encrypted to a key; empty where it can.
std::string keyProblem(const gpgme_key_t key) {
  // The gravest first: a revoked key may have expired as well.
  if (key->revoked != 0) {
    return "it is revoked";
  }
  if (key->expired != 0) {
    return "it has expired";
  }
  if (key->disabled != 0) {
    return "it is disabled";
  }
  if (key->invalid != 0) {
    return "it isn't valid";
  }
  if (key->can_encrypt == 0) {
    // The key as a whole may live on while the part that encrypts doesn't.
    for (gpgme_subkey_t part = key->subkeys; part != nullptr; part = part->next) {
      if (part->can_encrypt != 0 && (part->expired != 0 || part->revoked != 0)) {
        return part->expired != 0 ? "the part of it that encrypts has expired"
                                  : "the part of it that encrypts is revoked";
      }
    }
    return "it is no key for encryption";
  }
  return "";
}

// Notes the one status line that says that a message is complete.
gpgme_error_t noteStatus(void* ended, const char* keyword, const char* /*arguments*/) {
  if (std::strcmp(keyword, "END_ENCRYPTION") == 0) {
    *static_cast<bool*>(ended) = true;
  }
  return 0;
}

}  // namespace

struct Recipients::Keyring {
  TemporaryFolder folder;
  // Goes before the folder does.
  std::vector<Key> keys;

  [[nodiscard]] const std::string& home() const { return folder.path(); }
  [[nodiscard]] std::string make();
  [[nodiscard]] std::string add(const std::string& name, std::vector<std::string>& fingerprints);
  // The key's material from a file or the user's keyring, into `material`.
  [[nodiscard]] static std::string read(const std::string& name, Data& material);
};

std::string Recipients::Keyring::make() {
  if (gpgmeCalls() == nullptr) {
    return "the library libgpgme.so.11 isn't installed on this machine";
  }
  // Says which version is wanted and sets the library up; it wants to be asked before anything else.
  if (gpgme().check_version(nullptr) == nullptr ||
      gpgme().engine_check_version(GPGME_PROTOCOL_OpenPGP) != 0) {
    return "there is no usable gpg on this machine";
  }
  if (const int error = folder.make("/tmp", "TOLM_Keys_"); error != 0) {
    return std::string("no folder for the keys can be made in /tmp: ") + std::strerror(error);
  }
  return "";
}

std::string Recipients::Keyring::read(const std::string& name, Data& material) {
  // A file of that name comes first: forty digits can name one too.
  const DescriptorHolder file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const std::string fingerprint = fingerprintOf(name);
  if (!file) {
    if (fingerprint.empty()) {
      return std::string(std::strerror(errno)) + ", and it is no fingerprint of 40 hex digits";
    }
    const Context user = makeContext("");
    material = makeData();
    if (!user || !material) {
      return "gpg can't be asked";
    }
    const gpgme_error_t error = gpgme().op_export(user.get(), fingerprint.c_str(), 0, material.get());
    if (error != 0) {
      return errorText(error);
    }
    // A key that isn't there is exported as nothing, which is a success.
    return gpgme().data_seek(material.get(), 0, SEEK_END) > 0 ? "" : "there is no such key in the keyring";
  }
  // A key is a few kilobytes; a file that is more is none, and a pipe may never end.
  constexpr off_t kLargestKey = 4 << 20;
  struct stat data;
  if (fstat(file.get(), &data) != 0 || !S_ISREG(data.st_mode) || data.st_size > kLargestKey) {
    return "it is no file of a key's size";
  }
  // Ahead of the import, which would write it down and start an agent for it.
  if (isSecretKey(file.get())) {
    return kSecret;
  }
  gpgme_data_t raw = nullptr;
  if (gpgme().data_new_from_file(&raw, name.c_str(), 1) != 0) {
    return "it can't be read";
  }
  material.reset(raw);
  return "";
}

std::string Recipients::Keyring::add(const std::string& name, std::vector<std::string>& fingerprints) {
  Data material;
  if (std::string problem = read(name, material); !problem.empty()) {
    return problem;
  }
  gpgme().data_seek(material.get(), 0, SEEK_SET);
  const Context context = makeContext(home());
  if (!context) {
    return "gpg can't be asked";
  }
  if (const gpgme_error_t error = gpgme().op_import(context.get(), material.get()); error != 0) {
    return errorText(error);
  }
  const gpgme_import_result_t result = gpgme().op_import_result(context.get());
  if (result != nullptr && result->secret_read > 0) {
    return kSecret;
  }
  std::string fingerprint;
  for (gpgme_import_status_t import = result != nullptr ? result->imports : nullptr; import != nullptr;
       import = import->next) {
    if (import->result != 0 || import->fpr == nullptr) {
      continue;
    }
    // One file, one reader: a second key in it would be somebody that nobody named.
    if (!fingerprint.empty() && fingerprint != import->fpr) {
      return "it holds several keys";
    }
    fingerprint = import->fpr;
  }
  if (fingerprint.empty()) {
    return "it holds no public key";
  }
  gpgme_key_t raw = nullptr;
  if (const gpgme_error_t error = gpgme().get_key(context.get(), fingerprint.c_str(), &raw, 0); error != 0) {
    return errorText(error);
  }
  Key key(raw);
  if (std::string problem = keyProblem(raw); !problem.empty()) {
    return problem;
  }
  // Given twice, it is one reader all the same.
  if (std::find(fingerprints.begin(), fingerprints.end(), fingerprint) == fingerprints.end()) {
    keys.push_back(std::move(key));
    fingerprints.push_back(fingerprint);
  }
  return "";
}

Recipients::Recipients() = default;
Recipients::~Recipients() = default;

std::string Recipients::open(const std::vector<std::string>& keys) {
  m_Fingerprints.clear();
  m_pKeyring = std::make_unique<Keyring>();
  if (std::string problem = m_pKeyring->make(); !problem.empty()) {
    return problem;
  }
  for (const std::string& name : keys) {
    if (const std::string problem = m_pKeyring->add(name, m_Fingerprints); !problem.empty()) {
      return "the key \"" + name + "\" can't be used: " + problem;
    }
  }
  return keys.empty() ? "no key is given" : "";
}

int Recipients::makePlainFile() const {
  if (!m_pKeyring) {
    errno = EINVAL;
    return -1;
  }
  std::string path = m_pKeyring->home() + "/plain.XXXXXX";
  const int file = mkostemp(path.data(), O_CLOEXEC);
  if (file >= 0 && unlink(path.c_str()) != 0) {
    // The reason is that of the removal, whatever the closing says.
    const int error = errno;
    close(file);
    errno = error;
    return -1;
  }
  return file;
}

std::string Recipients::encrypt(int plain, int cipher) const {
  if (!m_pKeyring || m_pKeyring->keys.empty()) {
    return "no key is given";
  }
  const Context context = makeContext(m_pKeyring->home());
  // The archive was written through another descriptor's name, and this one may stand anywhere.
  if (lseek(plain, 0, SEEK_SET) != 0) {
    return std::string("the plain bundle can't be read: ") + std::strerror(errno);
  }
  const Data source = makeFileData(plain);
  const Data target = makeFileData(cipher);
  bool ended = false;
  if (!context || !source || !target || gpgme().set_ctx_flag(context.get(), "full-status", "1") != 0) {
    return "gpg can't be asked";
  }
  // Set behind the flag above, without which the library keeps most status lines to itself.
  gpgme().set_status_cb(context.get(), noteStatus, &ended);
  std::vector<gpgme_key_t> keys;
  for (const Key& key : m_pKeyring->keys) {
    keys.push_back(key.get());
  }
  keys.push_back(nullptr);
  // Whoever names a key trusts it. A bundle is compressed already.
  const auto flags =
      static_cast<gpgme_encrypt_flags_t>(GPGME_ENCRYPT_ALWAYS_TRUST | GPGME_ENCRYPT_NO_COMPRESS);
  const gpgme_error_t error =
      gpgme().op_encrypt(context.get(), keys.data(), flags, source.get(), target.get());
  const gpgme_encrypt_result_t result = gpgme().op_encrypt_result(context.get());
  std::string problem;
  if (error != 0) {
    problem = "it can't be encrypted: " + errorText(error);
  } else if (result != nullptr && result->invalid_recipients != nullptr) {
    problem = std::string("it can't be encrypted to ") + result->invalid_recipients->fpr;
  } else if (!ended) {
    problem = "gpg ended before it was done";
  }
  if (!problem.empty()) {
    LOG_MESSAGE(kLogError, "%s", problem.c_str());
  }
  return problem;
}

}  // namespace halvo
