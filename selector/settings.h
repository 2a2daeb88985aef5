#pragma once
// The two settings components of the window: string values kept in the registry
// (LMDREG) or in an INI-format file (LMDCFG), each opened and closed inside every call.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/exceptions.h"
#include "platform/object.h"

// Registry failures: "Invalid data type for '%s'", "Failed to create key %s",
// "Failed to set data for '%s'".
class ERegistryException : public Exception {
 public:
  explicit ERegistryException(std::string Message, int32_t OsError = 0)
      : Exception(std::move(Message)), OsError(OsError) {}
  int32_t OsError;  // the system's error number, 0 when there is none
};

// "Unable to write to %s".
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(std::string Message, int32_t OsError = 0)
      : Exception(std::move(Message)), OsError(OsError) {}
  int32_t OsError;
};

enum TLMDIniTarget { itIniFile, itRegistry };
enum TLMDRegRoot { rpCurrentUser, rpLocalMachine };
// ppFixed: IniFile is used as it stands, without a system folder put in front.
enum TLMDIniPrefix { ppFixed };

class TLMDIniCtrl : public TObject {
 public:
  TLMDIniTarget Target() const { return FTarget; }
  void SetTarget(TLMDIniTarget Value) { FTarget = Value; }
  TLMDRegRoot RegRoot() const { return FRegRoot; }
  void SetRegRoot(TLMDRegRoot Value) { FRegRoot = Value; }
  const std::string& RegPath() const { return FRegPath; }
  void SetRegPath(const std::string& Value) { FRegPath = Value; }
  TLMDIniPrefix IniPrefix() const { return FIniPrefix; }
  void SetIniPrefix(TLMDIniPrefix Value) { FIniPrefix = Value; }
  const std::string& IniFile() const { return FIniFile; }
  // Adds ".INI" to a path without an extension.
  void SetIniFile(const std::string& Value);

  // The value Name of Section, or Default when the section or the value is missing.
  // The registry key RegPath is opened with full access and created when missing.
  std::string ReadValue(const std::string& Section, const std::string& Name, const std::string& Default);
  void WriteValue(const std::string& Section, const std::string& Name, const std::string& Value);

 private:
  TLMDIniTarget FTarget = itIniFile;
  TLMDRegRoot FRegRoot = rpCurrentUser;
  std::string FRegPath;
  TLMDIniPrefix FIniPrefix = ppFixed;
  std::string FIniFile;
};
