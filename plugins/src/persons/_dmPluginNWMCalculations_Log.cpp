// The calculation log and progress. Writing a line never makes a run fail: errors of the subscriber
// or of the database go to the host's exception display. Inside a booking batch the subscriber gets
// the lines when the batch's rows are written.
#include "_dmPluginNWMCalculations.h"

#include "_NWMBookingBatch.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

void TdmPluginNWMCalculations::WriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel, INWMCalcInfo* AInfo,
                                        TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID) {
  struct TIndentOnLeave {
    int& Level;
    bool Inc;
    ~TIndentOnLeave() {
      if (Inc)
        ++Level;
    }
  } indent{FLogLevel, LogLevel == lvInc};
  try {
    if (LogLevel == lvDec)
      --FLogLevel;
    if (AInfo && AInfo->Get_QueryInformationOnly()) {
      AInfo->Do_InformationQueryWriteLog(AMsg, LogType, LogLevel);
      return;
    }
    if (OnWriteLog) {
      const QString text = AMsg.isEmpty() ? QString()
                                          : FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Now(),
                                                           TFormatSettings::Invariant()) +
                                                QStringLiteral(": ") + AMsg;
      const auto show = [this, text, LogType, ACalcErrorJumpType, AJumpDBID] {
        try {
          OnWriteLog(this, text, LogType, ACalcErrorJumpType, AJumpDBID);
        } catch (const Exception& e) {
          ShowException(e.Message());
        }
      };
      if (!TNWMBookingBatch::Hold(show))
        show();
    }
    // A pass whose transaction the database rolled back stores nothing more (the setting is not read either).
    if (!TransactionLost() && LogType <= CalcLogLevel()) {
      const TUserAccess* user = TUserAccess::Current();
      const bool names = ACalcErrorJumpType != cejNone && AJumpDBID > 0;
      StoreLogRow({FCurrentCalcPass, Now(), FLogLevel, AMsg, user ? user->AddressID() : -1, int(LogType),
                   names ? int(ACalcErrorJumpType) : int(cejNone), names ? AJumpDBID : -1});
    }
  } catch (const Exception& e) {
    ShowException(e.Message());
  }
}

void TdmPluginNWMCalculations::StoreLogRow(const TLogRow& ARow) {
  if (FDeferredLogRows)
    FDeferredLogRows->append(ARow);
  else
    InsertLogRow(ARow);
}

void TdmPluginNWMCalculations::InsertLogRow(const TLogRow& ARow) {
  try {
    // Inside a pass the line travels with the next statement (one round trip for both on PostgreSQL).
    TDbConnection& connection = Database().Connection();
    if (connection.TransactionLost())
      return;  // its pass is gone with the transaction: the subscriber has had the line

    connection.SendInsertsInto(QStringLiteral("nwm_calclog"), [this](const QString& AMessage) { ShowException(AMessage); });
    const struct TEnd {
      TDbConnection& Connection;
      ~TEnd() { Connection.SendInsertsInto({}, {}); }
    } end{connection};
    TClientSQL sql(Database(), QStringLiteral("nwm_calclog"), csaInsert);
    sql.AddField(QStringLiteral("calcpassid"), ARow.CalcPassID);
    sql.AddField(QStringLiteral("entrydate"), ARow.EntryDate);
    sql.AddField(QStringLiteral("loglevel"), ARow.LogLevel);
    sql.AddField(QStringLiteral("logmessage"), ARow.Message);
    sql.AddField(QStringLiteral("addressid"), ARow.AddressID);
    sql.AddField(QStringLiteral("entrytype"), ARow.EntryType);
    sql.AddField(QStringLiteral("jumptype"), ARow.JumpType);
    sql.AddField(QStringLiteral("jumpid"), ARow.JumpID);
    sql.Execute();
  } catch (const Exception& e) {
    ShowException(e.Message());
  }
}

void TdmPluginNWMCalculations::DoProgress(const QString& ACaption, int ACurrent, int AMax) {
  if (!OnProgress)
    return;
  try {
    OnProgress(ACaption, ACurrent, AMax);
  } catch (...) {
    // A progress display that fails must not disturb the run.
  }
}
