#pragma once
// `preprocess --qip FILE --config INI [--function import|export] [--out FILE] [--preview accept|refuse]
//  [INPUT...]`: runs a pre-processor as the host's data import does, without importing its document.
// Exit status 0 with the document on --out or AOut; 1 with the error on AErr (prefixed "user message: "
// for texts meant for the user); 2 with "cancelled" for a cancel or a refused preview.
#include "host/qvxml/QVXMLExport.h"

#include <QStringList>

class IMainInterface;
class IQVXMLPartHandlerContainer;
class QIODevice;

// AArgs are the arguments after the command's name. Progress goes to AErr only when AErrIsTerminal.
// AContainer (may be null) holds the part handlers an export run (function 2) exports from.
NWM_QVXML_EXPORT int RunPreprocessCommand(const QStringList& AArgs, IMainInterface* AMainInterface, QIODevice& AOut,
                                          QIODevice& AErr, bool AErrIsTerminal,
                                          IQVXMLPartHandlerContainer* AContainer = nullptr);
