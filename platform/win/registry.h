#pragma once
// The registry: keys and string values of the current user (and, for reading settings of other
// programs, of the machine). The values live in one INI file, UserConfigDir() + "registry.ini",
// one section per key, written atomically with mode 0600:
//
//   [HKEY_CURRENT_USER\Software\Microsoft\Office\Outlook\AddIns\AddIn.CoAddIn]
//   LanguageFile=German.lng
//
// Names and values are escaped so that any text survives: "\\" for a backslash, "\xHH" for a
// control character, "=" in a name, and a blank at either end of a value.
// Keys and value names match without regard to case, as on Windows.

#include <stdexcept>
#include <string>
#include <vector>

namespace qb::win {

enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// A value could not be written.
class ERegistryException : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TRegistry {
 public:
  explicit TRegistry(TRootKey root = TRootKey::HKEY_CURRENT_USER) : root_(root) {}

  TRootKey RootKey() const { return root_; }
  void SetRootKey(TRootKey root);

  // A key beginning with "\" is a path from the root; any other is below the open key.
  // False when the key is missing (and may not be created) or the file cannot be read or written.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // The open key's path from the root, without leading "\"; empty when none is open.
  const std::string& CurrentPath() const { return path_; }

  bool KeyExists(const std::string& key) const;
  // The names of the keys just below the open key (those with keys only below them too), each
  // once, in the file's order; none when no key is open.
  std::vector<std::string> GetKeyNames() const;

  // Reading a missing value gives the empty text.
  bool ValueExists(const std::string& name) const;
  std::string ReadString(const std::string& name) const;
  // Raises ERegistryException when no key is open, the key is read-only or the file cannot be
  // written.
  void WriteString(const std::string& name, const std::string& value);
  bool DeleteValue(const std::string& name);

 private:
  std::string Section(const std::string& path) const;
  std::string Resolve(const std::string& key) const;

  TRootKey root_;
  std::string path_;
  bool open_ = false;
  bool readOnly_ = false;
};

// The file that holds the values.
std::string RegistryFileName();

}  // namespace qb::win
