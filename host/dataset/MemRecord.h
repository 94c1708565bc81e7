#pragma once
// Internal: how TMemDataSet keeps its rows. Not part of the public interface.
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

struct TMemRows;

struct TMemRecord {
  QVector<QVariant> Values;                   // one per field, Null() when null
  // Empty until a dataset-typed field gets rows, then one per field (rows of dataset-typed fields).
  QVector<std::shared_ptr<TMemRows>> Nested;
};

struct TMemRows {
  std::vector<TMemRecord> Records;
};
