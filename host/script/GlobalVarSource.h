#pragma once
// A framework-wide script global as engines see it: shared with the registry, withdrawn in place.

#include "host/script/Types.h"

#include <mutex>

struct TFormatSettings;

namespace fs {

struct GlobalVarSource {
    QString name;
    QString typeName;
    QVariant value;
    bool removed = false;
    std::mutex lock;
};

std::shared_ptr<GlobalVarSource> FindGlobalSource(const QString& key);
Value ReadGlobalSource(GlobalVarSource& src, const Type& type, const TFormatSettings& fmt);
void WriteGlobalSource(GlobalVarSource& src, const QVariant& value);

} // namespace fs
