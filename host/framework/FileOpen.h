#pragma once
// Opening a file with the program the desktop assigns to it, beside the file choices of IFileChoiceService:
// a file-choice service that can open files implements this too (the desktop client's, the scripted answers
// of tests). Unattended there is none, so nothing opens.
#include "host/framework/MainInterface.h"

#include <QString>

class IFileOpenService {
public:
  virtual ~IFileOpenService() = default;
  // False when the file could not be opened.
  virtual bool OpenFile(const QString& AFileName) = 0;
};

// AFileName through the host's file-choice service; false when it opens no files or opening failed.
inline bool OpenFile(IFileChoiceService* AFiles, const QString& AFileName) {
  auto* opener = dynamic_cast<IFileOpenService*>(AFiles);
  return opener && opener->OpenFile(AFileName);
}
