#include "foundation/password_vault.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/win/folders.h"
#include "tests/foundation/file_fixture.h"

namespace qb {
namespace {

using PasswordVault = TempHome;

TEST_F(PasswordVault, EncryptsUnderANewPrivateKeyAndDecrypts) {
  std::string stored = EncryptPassword("s3cr\xC3\xA9t");
  EXPECT_TRUE(IsEncryptedPassword(stored));
  EXPECT_EQ(stored.find("s3cr"), std::string::npos);
  EXPECT_NE(EncryptPassword("s3cr\xC3\xA9t"), stored) << "each value has its own nonce";
  EXPECT_EQ(PasswordKeyFileName(), Home + "config/password.key");
  EXPECT_EQ(Mode(PasswordKeyFileName()), 0600u);
  EXPECT_EQ(ReadFile(PasswordKeyFileName()).size(), 32u);
  EXPECT_EQ(DecryptPassword(stored, "Work.ini"), "s3cr\xC3\xA9t");
  EXPECT_EQ(DecryptPassword(EncryptPassword(""), "Work.ini"), "");
  EXPECT_TRUE(VaultLog.empty());
}

TEST_F(PasswordVault, UnmarkedValueIsAPlainPassword) {
  EXPECT_EQ(DecryptPassword("old plain", "Work.ini"), "old plain");
  EXPECT_EQ(DecryptPassword("", "Work.ini"), "");
  EXPECT_FALSE(std::filesystem::exists(PasswordKeyFileName())) << "reading makes no key";
}

TEST_F(PasswordVault, UndecryptableValueReadsAsNothingAndIsVaultLogWithoutTheValue) {
  std::string good = EncryptPassword("hunter2");
  std::string flipped = good;
  flipped[20] = flipped[20] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string stored;
  } cases[] = {
      {"altered digit", flipped},
      {"cut short", good.substr(0, 30)},
      {"length not a multiple of four", good + "A"},
      {"not base64", good.substr(0, good.size() - 4) + "!!!!"},
      {"blank inside", good.substr(0, 16) + " " + good.substr(17)},
      {"only the mark", "{AES-GCM}"},
  };
  for (const auto& c : cases) {
    VaultLog.clear();
    EXPECT_EQ(DecryptPassword(c.stored, "Work.ini"), std::nullopt) << c.what;
    ASSERT_EQ(VaultLog.size(), 1u) << c.what;
    EXPECT_NE(VaultLog[0].find("Work.ini"), std::string::npos) << VaultLog[0];
    EXPECT_EQ(VaultLog[0].find(c.stored), std::string::npos) << c.what;
  }
}

TEST_F(PasswordVault, ValueOfAnotherOrAMissingKeyReadsAsNothing) {
  std::string stored = EncryptPassword("hunter2");
  std::string key = ReadFile(PasswordKeyFileName());

  WriteFile(PasswordKeyFileName(), std::string(32, 'k'));
  EXPECT_EQ(DecryptPassword(stored, "Work.ini"), std::nullopt);
  WriteFile(PasswordKeyFileName(), "short");
  EXPECT_EQ(DecryptPassword(stored, "Work.ini"), std::nullopt);
  std::filesystem::remove(PasswordKeyFileName());
  EXPECT_EQ(DecryptPassword(stored, "Work.ini"), std::nullopt);
  EXPECT_EQ(VaultLog.size(), 3u);

  WriteFile(PasswordKeyFileName(), key);
  EXPECT_EQ(DecryptPassword(stored, "Work.ini"), "hunter2") << "the restored key reads it again";
}

TEST_F(PasswordVault, DamagedKeyFileIsNeitherUsedNorReplaced) {
  win::ForceDirectories(Home + "config/");
  WriteFile(PasswordKeyFileName(), "not a key");
  EXPECT_THROW(EncryptPassword("x"), Exception);
  EXPECT_EQ(ReadFile(PasswordKeyFileName()), "not a key");
}

TEST_F(PasswordVault, ConcurrentFirstUseAgreesOnOneKey) {
  std::vector<std::string> stored(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < stored.size(); ++t) threads.emplace_back([&, t] { stored[t] = EncryptPassword("pw"); });
  for (auto& thread : threads) thread.join();
  for (const auto& s : stored) EXPECT_EQ(DecryptPassword(s, "Work.ini"), "pw");
}

TEST_F(PasswordVault, ReadyingTheCipherMeanwhileChangesNoResultAndMakesNoKey) {
  PreparePasswordCipher();
  EXPECT_FALSE(std::filesystem::exists(PasswordKeyFileName()));
  std::vector<std::string> stored;
  for (int i = 0; i < 20; ++i) stored.push_back(EncryptPassword("pw" + std::to_string(i)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([] { for (int i = 0; i < 20; ++i) PreparePasswordCipher(); });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(DecryptPassword(stored[i], "Work.ini"), "pw" + std::to_string(i));
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(VaultLog.empty());
}

}  // namespace
}  // namespace qb
