/*
 * Marks the in-memory INI store as modified on each string write, and clears that mark once the
 * file is updated.
 */
#include "src/components/ConfigStoreIniFile.h"

void TConfigStoreIniFile::WriteString(const QString& ASection, const QString& AKey, const QString& AValue)
{
  TMemIniFile::WriteString(ASection, AKey, AValue);
  // The flag is set only after the base write returns, so a write that throws leaves it unchanged.
  FModified = true;
}

void TConfigStoreIniFile::UpdateFile()
{
  TMemIniFile::UpdateFile();
  // The flag is cleared only after the base update succeeds.
  FModified = false;
}
