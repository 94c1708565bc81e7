// Runs `preprocess` as nwmhost does, with a host clock and formats fixed for the tests.
#include "QVXMLTestSupport.h"

#include "host/qvxml/PreprocessCommand.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  IntfPtr<TTestMainInterface> main(NewInterfaced<TTestMainInterface>());
  QFile out, err;
  out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
  err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
  return RunPreprocessCommand(app.arguments().mid(1), main.get(), out, err, isatty(STDERR_FILENO) != 0);
}
