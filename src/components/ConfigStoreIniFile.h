#pragma once
// The store of last-changed dates of a pre-processor table (a ".store" INI file), which knows whether
// it was written to since it was read or saved.
#include "host/qvxml/MemIniFile.h"

class TConfigStoreIniFile : public TMemIniFile {
public:
  using TMemIniFile::TMemIniFile;

  bool Modified() const { return FModified; }
  void WriteString(const QString& ASection, const QString& AKey, const QString& AValue) override;
  void UpdateFile() override;

private:
  bool FModified = false;
};
