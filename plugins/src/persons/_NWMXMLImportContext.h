#pragma once
// The context of one QVXML import of persons data (variables kept across the parts of an import). What
// is here is what the persons data module creates; the import itself comes with the QVXML import.
class TNWMXMLImportContext {
public:
  explicit TNWMXMLImportContext(void* /*AOwner*/) {}
};
