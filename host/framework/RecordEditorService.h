#pragma once
// The main interface's editor of record sets (CVBNonModalRecordSet.h).
#include <functional>

class TCVBNonModalRecordSet;
struct TRecordSetActionPositionSender;

class IRecordEditorService {
public:
  virtual ~IRecordEditorService() = default;
  // Opens the editor on the record set's current row. Modal type 2: answers whether it was shown and
  // calls AOnClose(saved) when the window closes; other types: edits at once, calls AOnClose and answers
  // whether the row was saved.
  virtual bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int AModal,
                          const std::function<void(bool ASaved)>& AOnClose) = 0;
};

