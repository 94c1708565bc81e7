#pragma once
// What undoing an executor's pass does to the executor's own rows, as data. The engine keeps it with
// the pass (its row's "undodata"), so that a process in which the executor's module is not loaded can
// still undo the pass of a run whose process died (a client run of the trading modules healed by
// nwmhost). The executor's own undo handler stays what runs while its module is loaded.

#include "host/calc/CalcExport.h"
#include "host/rtl/Interfaces.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class TDatabase;

struct NWM_CALC_EXPORT TCalcPassUndoStep {
  enum TAction { cuaReset, cuaDelete };
  QString Table;      // a catalogue table
  QString PassField;  // its field that holds the pass id: the rows the step touches
  TAction Action = cuaReset;
  QVariantMap Values;  // cuaReset: the fields written, with their values

  bool operator==(const TCalcPassUndoStep&) const = default;

  // The steps as the pass row stores them (JSON) and back; a text that is no such list raises.
  static QString ToText(const QList<TCalcPassUndoStep>& ASteps);
  static QList<TCalcPassUndoStep> FromText(const QString& AText);
  // Runs the steps for pass APass on the calling thread's connection; values are bound. A table of the
  // loaded catalogues goes through the SQL layer, which refuses any field the catalogue does not have; a
  // table no loaded module declares (its module is not loaded here) must stand in the database with
  // every field the step names, as plain names, else the step raises naming what is missing.
  static void Apply(TDatabase& ADb, const QList<TCalcPassUndoStep>& ASteps, qint64 APass);
};

// Offered by an executor item whose undo can be written down when its pass starts.
class INWMCalcStoredUndo : public virtual IInterface {
public:
  NWM_IID("{6E0A3F52-8B1D-4C47-9E25-3D7A1C9B4F60}");
  // The undo of the pass about to run (it may depend on settings of that moment); empty: none.
  virtual QList<TCalcPassUndoStep> Get_StoredUndo() = 0;

protected:
  ~INWMCalcStoredUndo() = default;
};
