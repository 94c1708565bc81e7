#pragma once
// The main interface's record search for tests without a screen: it remembers what it was asked (table,
// title, text, dialog, the id it started at) and answers the id set in Answer (0 or less: cancelled).
#include "host/framework/RecordEditorService.h"

#include <QString>

class TFakeRecordSearch : public IRecordSearchService {
public:
  qint64 Answer = -1;
  QString Table, Title, Text, Dialog;
  qint64 StartedAt = 0;
  int Asked = 0;

  bool SearchRecord(const QString& ATable, const QString& ACaption, qint64& AID) override {
    return SearchRecordIn(ATable, ACaption, QString(), QString(), AID);
  }
  bool SearchRecordIn(const QString& ATable, const QString& ATitle, const QString& AText, const QString& ADialog, qint64& AID) override {
    ++Asked;
    Table = ATable;
    Title = ATitle;
    Text = AText;
    Dialog = ADialog;
    StartedAt = AID;
    if (Answer <= 0) return false;
    AID = Answer;
    return true;
  }
};
