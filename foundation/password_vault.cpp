#include "foundation/password_vault.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>

#include "foundation/atomic_file.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format.h"
#include "platform/win/folders.h"

namespace qb {
namespace {

constexpr std::string_view kMark = "{AES-GCM}";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Key = std::array<unsigned char, kKeySize>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::mutex gLogMutex;
std::function<void(const std::string&)> gLog;

void Report(const std::string& text) {
  std::lock_guard lock(gLogMutex);
  if (gLog)
    gLog(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::string ToBase64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  if (text.size() % 4 != 0 || text.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts the padding as bytes.
  size_t padding = text.size() - text.find_last_not_of('=') - 1;
  if (padding > 2) return std::nullopt;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

// The key of the key file; nothing when there is no key file. Raises when the file can't be read
// or does not hold exactly one key.
std::optional<Key> ReadKey(const std::string& path) {
  std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  if (bytes->size() != kKeySize) throw Exception(Format("The password key file \"%s\" is damaged", {path}));
  Key key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// The user's key, made and stored when there is none yet. Of two processes making it at once,
// the one whose file lands first wins and the other takes its key.
Key ObtainKey() {
  std::string path = PasswordKeyFileName();
  if (auto key = ReadKey(path)) return *key;
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    throw Exception("No random bytes for the password key");
  win::ForceDirectories(win::UserConfigDir());
  std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  if (CreateFileAtomic(path, bytes, 0600)) return key;
  if (auto existing = ReadKey(path)) return *existing;
  throw Exception(Format("The password key file \"%s\" vanished while it was made", {path}));
}

}  // namespace

std::string PasswordKeyFileName() { return win::UserConfigDir() + "password.key"; }

bool IsEncryptedPassword(std::string_view stored) { return stored.substr(0, kMark.size()) == kMark; }

std::string EncryptPassword(std::string_view plain) {
  Key key = ObtainKey();
  std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, last = 0;
  bool ok = ctx && RAND_bytes(out, kNonceSize) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &n,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + n, &last) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                out + kNonceSize + plain.size()) == 1;
  if (!ok) throw Exception("The password could not be encrypted");
  return std::string(kMark) + ToBase64(sealed);
}

std::optional<std::string> DecryptPassword(std::string_view stored, std::string_view owner) {
  if (!IsEncryptedPassword(stored)) return std::string(stored);
  auto fail = [&](std::string_view reason) {
    Report(Format("The stored password of \"%s\" cannot be decrypted (%s); it reads as empty",
                  {owner, reason}));
    return std::nullopt;
  };
  auto sealed = FromBase64(stored.substr(kMark.size()));
  if (!sealed || sealed->size() < kNonceSize + kTagSize) return fail("the value is damaged");
  std::optional<Key> key;
  try {
    key = ReadKey(PasswordKeyFileName());
  } catch (const Exception& e) {
    return fail(e.Message());
  }
  if (!key) return fail("there is no password key file");

  auto* in = reinterpret_cast<unsigned char*>(sealed->data());
  size_t size = sealed->size() - kNonceSize - kTagSize;
  std::string plain(size, '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0, last = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), in) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                              in + kNonceSize, static_cast<int>(size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, in + kNonceSize + size) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &last) == 1;
  if (!ok) return fail("altered, or made with another key");
  return plain;
}

void PreparePasswordCipher() {
  // The library keeps the algorithms it set up for the process; the cipher object is not needed.
  EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
}

void SetPasswordVaultLog(std::function<void(const std::string& text)> log) {
  std::lock_guard lock(gLogMutex);
  gLog = std::move(log);
}

}  // namespace qb
