#pragma once
// Profile passwords at rest.
//
// A stored password is the mark "{AES-GCM}" followed by the base64 text of
//   nonce (12 bytes) | ciphertext (as long as the password's UTF-8 bytes) | tag (16 bytes)
// encrypted with AES-256-GCM under the user's own key: 32 random bytes in the key file
// PasswordKeyFileName() (mode 0600, outside the data folder), made on the first encryption.
// A value without the mark is a plain password from a profile file of an older version and
// reads as it stands; the next save stores it encrypted.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// UserConfigDir() + "password.key".
std::string PasswordKeyFileName();

// The stored form of a password; creates the key file when there is none. Raises qb::Exception
// when the key file can't be made or holds something other than a key.
std::string EncryptPassword(std::string_view plain);

bool IsEncryptedPassword(std::string_view stored);

// The plain password of a stored value. A marked value that does not decrypt (altered, damaged,
// made under another key, no key file) gives nothing; the reason is logged with `owner` (the
// profile file's name), never the value itself. Never raises.
std::optional<std::string> DecryptPassword(std::string_view stored, std::string_view owner);

// Readies the cipher: its first use in a process sets up the crypto library's algorithms, which
// takes milliseconds. A program that soon decrypts may call this first on a thread of its own and
// go on meanwhile. Safe at any time, from any thread; never raises.
void PreparePasswordCipher();

// Where the vault's messages go (the start-up log once it is open); standard error before that.
void SetPasswordVaultLog(std::function<void(const std::string& text)> log);

}  // namespace qb
