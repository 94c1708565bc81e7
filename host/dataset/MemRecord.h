#pragma once
// Internal: how TMemDataSet keeps its rows. Not part of the public interface.
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

struct TMemRows;

struct TMemRecord {
  QVector<QVariant> Values;                   // one per field, Null() when null
  QVector<std::shared_ptr<TMemRows>> Nested;  // one per field; rows of dataset-typed fields, else empty
};

struct TMemRows {
  std::vector<TMemRecord> Records;
};
