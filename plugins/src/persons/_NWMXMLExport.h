#pragma once
// The persons module's QVXML export: the container's export event writes the contracts, the combined
// customer and contract list and the payouts, as the host's export asks for them.
#include <QString>

class IQVXMLWriter;
class TdmPluginQVNWMMain;

namespace NWMXMLExport {
// Writes part APart into AWriter; false with AErrorText for a part without export. Other failures raise,
// after the part and its progress have ended.
bool ExportData(TdmPluginQVNWMMain& AOwner, const QString& APart, IQVXMLWriter* AWriter, QString& AErrorText);
}
