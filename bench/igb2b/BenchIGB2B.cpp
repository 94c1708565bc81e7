// Converting IGB2B commission files through the loaded Xferra library (every statement with its details
// as QVXML) against a plain streaming pass over the same files: QXmlStreamReader reads every element and
// QXmlStreamWriter writes each again, a document the size of the input. Both write to a file. After the
// runs (the best of five repetitions of each): the time ratio at each size, how each side grows when the
// input doubles, and the peak memory of each side, measured in a process of its own; then the memory one
// file takes per byte of its size; last the peak of a file of the densest markup (one contract) against its size.
//   bench_igb2b [--statements=N] [benchmark options]     N statements (default 4000; 200 with NWM_BENCH_SHORT=1)

#include "host/framework/HostMainInterface.h"
#include "host/qvxml/IODeviceDataStream.h"
#include "host/qvxml/XMLPreProcessorLibrary.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

constexpr int ContractsPerFile = 100;
constexpr int DetailsPerStatement = 3;

const char* const Config =
  "[QVXML]\nPartName=nwm_contractrecord\n[DB]\nTableName=commissions\n"
  "[Mapping]\ncontractnumber=pnumber\ncommamount=amount\ncustomercompanyname=customercompanyname\n"
  "customername=customerfirstname\ncustomersurname=customerlastname\ninsurercode=insurercode\n"
  "invoicedate=invoicedate\nperiodfrom=periodfrom\ncommtype=commtype\ncurrencyid=currency\ndescr=descr\n"
  "[DetailParts]\ncommissiondetails=1\n[commissiondetails_QVXML]\nPartName=nwm_contractrecord_detail\n"
  "[commissiondetails_DB]\nTableName=commissiondetails\n"
  "[commissiondetails_Mapping]\ndescr=descr\ncommamount=amount\ncommtype=commtype\ncommrate=rate\n";

QByteArray Contract(int ANumber)
{
  QByteArray details;
  for (int d = 0; d < DetailsPerStatement; ++d)
    details += "<commStatementDetail><commissionAmount>" + QByteArray::number(10 + d) +
               ".5</commissionAmount><typeComm>1</typeComm><currency>EUR</currency><lobINS>Line " +
               QByteArray::number(d) + "</lobINS><commissionRate>1.25</commissionRate></commStatementDetail>";
  return "<contract contractNo=\"C-" + QByteArray::number(ANumber) +
         "\"><invoiceDate>2024-04-15</invoiceDate><ICPrivatePerson><firstname>Paula</firstname><surname>Private " +
         QByteArray::number(ANumber) +
         "</surname><locality><street>Weg 4</street><zip>5020</zip><city>Salzburg</city><country>AT</country>"
         "</locality></ICPrivatePerson><commStatement><commStatementTotalOnly><premiumPeriodFromDate>2024-04-01"
         "</premiumPeriodFromDate><commissionAmount>33</commissionAmount><typeComm>1</typeComm><currency>EUR"
         "</currency><lobINS>Life</lobINS></commStatementTotalOnly>" + details + "</commStatement></contract>\n";
}

// AStatements statements in files of APerFile contracts; answers the files.
QStringList GenerateFiles(const QString& AFolder, int AStatements, int APerFile = ContractsPerFile)
{
  QStringList files;
  for (int first = 0; first < AStatements; first += APerFile) {
    const QString name = QDir(AFolder).filePath(QStringLiteral("statement%1.xml").arg(first, 8, 10, QLatin1Char('0')));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
      qFatal("cannot write %s", qPrintable(name));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<commission><header><versionRec>5.3</versionRec>"
               "<insurer><companyName>Aurum</companyName><insurerCode>AUR</insurerCode></insurer></header>\n");
    for (int c = first; c < std::min(AStatements, first + APerFile); ++c)
      file.write(Contract(c));
    file.write("</commission>\n");
    files << name;
  }
  return files;
}

// One contract of ABytes or more whose children are small elements with an attribute and a text each (three
// DOM nodes per 14 bytes): the densest markup, what a hostile file sends to make the reader's memory grow.
QString GenerateDenseFile(const QString& AFolder, qint64 ABytes)
{
  const QString name = QDir(AFolder).filePath(QStringLiteral("dense.xml"));
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly))
    qFatal("cannot write %s", qPrintable(name));
  file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<commission><header><versionRec>5.3</versionRec>"
             "<insurer><companyName>Aurum</companyName><insurerCode>AUR</insurerCode></insurer></header>\n"
             "<contract contractNo=\"C-1\"><invoiceDate>2024-04-15</invoiceDate>\n");
  QByteArray block;
  for (int i = 0; i < 4096; ++i)
    block += "<x a=\"1\">t</x>";
  while (file.size() < ABytes)
    file.write(block);
  file.write("<commStatement><commStatementTotalOnly><commissionAmount>33</commissionAmount><typeComm>1</typeComm>"
             "</commStatementTotalOnly></commStatement></contract>\n</commission>\n");
  return name;
}

bool Convert(const QStringList& AFiles, const QString& AOutput)
{
  static TXMLPreProcessorLibrary library(QStringLiteral(NWM_XFERRA));
  QString error;
  if (!library.Load(error))
    qFatal("%s", qPrintable(error));
  IntfPtr<IXMLPreProcessor> processor = library.CreatePreProcessor(error);
  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  QByteArray input = AFiles.join(QLatin1Char('\n')).toUtf8();
  QBuffer in(&input);
  in.open(QIODevice::ReadOnly);
  QFile out(AOutput);
  out.open(QIODevice::ReadWrite | QIODevice::Truncate);
  IntfPtr<IDataStream> inStream(NewInterfaced<TIODeviceDataStream>(&in));
  IntfPtr<IDataStream> outStream(NewInterfaced<TIODeviceDataStream>(&out));
  bool isUser = false;
  const bool ok = processor->Execute(inStream.get(), outStream.get(), QString::fromLatin1(Config), false, true,
                                     main.get(), nullptr, xpfImport, nullptr, false, nullptr, error, isUser);
  if (!ok)
    std::fprintf(stderr, "conversion failed: %s\n", qPrintable(error));
  return ok;
}

void PlainPass(const QStringList& AFiles, const QString& AOutput)
{
  QFile out(AOutput);
  out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  QXmlStreamWriter writer(&out);
  writer.writeStartDocument();
  writer.writeStartElement(QStringLiteral("qvxmldata"));
  for (const QString& name : AFiles) {
    QFile file(name);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
      switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        writer.writeStartElement(reader.name().toString());
        writer.writeAttributes(reader.attributes());
        break;
      case QXmlStreamReader::EndElement:
        writer.writeEndElement();
        break;
      case QXmlStreamReader::Characters:
        if (!reader.isWhitespace())
          writer.writeCharacters(reader.text().toString());
        break;
      default:
        break;
      }
    }
  }
  writer.writeEndDocument();
}

bool Short() { return qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1; }

struct TInput {
  QTemporaryDir Dir;
  QStringList Files;
};
QMap<int, TInput*> Inputs;  // by statements

void BM_Convert(benchmark::State& AState)
{
  const TInput* input = Inputs.value(int(AState.range(0)));
  for (auto _ : AState)
    if (!Convert(input->Files, input->Dir.filePath(QStringLiteral("out.qvxml"))))
      AState.SkipWithError("conversion failed");
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}

void BM_PlainPass(benchmark::State& AState)
{
  const TInput* input = Inputs.value(int(AState.range(0)));
  for (auto _ : AState)
    PlainPass(input->Files, input->Dir.filePath(QStringLiteral("plain.xml")));
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}

// Keeps the best mean time of every benchmark's repetitions by name ("BM_Convert/4000"), wall clock and
// CPU: on a shared machine other work only ever adds time, so the best repetition is the steadiest figure.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
  QMap<QString, double> Times;
  QMap<QString, double> CPUTimes;
  void ReportRuns(const std::vector<Run>& ARuns) override
  {
    for (const Run& run : ARuns)
      if (run.run_type == Run::RT_Iteration) {
        const QString name = QString::fromStdString(run.benchmark_name()).section(QStringLiteral("/repeats:"), 0, 0);
        Keep(Times, name, run.GetAdjustedRealTime());
        Keep(CPUTimes, name, run.GetAdjustedCPUTime());
      }
    ConsoleReporter::ReportRuns(ARuns);
  }

private:
  static void Keep(QMap<QString, double>& ATimes, const QString& AName, double ATime)
  {
    if (!ATimes.contains(AName) || ATime < ATimes.value(AName))
      ATimes[AName] = ATime;
  }
};

// The peak resident memory (KiB) of one side run once in a process of its own.
long PeakMemory(const char* AProgram, const char* ASide, int AStatements)
{
  QProcess process;
  process.start(QString::fromLocal8Bit(AProgram),
                {QStringLiteral("--side"), QString::fromLatin1(ASide), QString::number(AStatements)});
  process.waitForFinished(-1);
  return process.readAllStandardOutput().trimmed().toLong();
}

// VmHWM: the peak of this process's own address space. getrusage would report the forking parent's peak,
// which survives the exec.
long PeakResidentKiB()
{
  QFile status(QStringLiteral("/proc/self/status"));
  status.open(QIODevice::ReadOnly);
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

int RunSide(const char* ASide, int AStatements)
{
  TInput input;
  // "dense": a one-contract file of AStatements MiB of the densest markup, converted (refused or not).
  if (QByteArray(ASide) == "dense") {
    const QString file = GenerateDenseFile(input.Dir.path(), qint64(AStatements) << 20);
    const bool converted = Convert({file}, input.Dir.filePath(QStringLiteral("out.qvxml")));
    std::printf("%ld %d\n", PeakResidentKiB(), converted ? 1 : 0);
    return 0;
  }
  // "one": every statement in one file, converted.
  const bool one = QByteArray(ASide) == "one";
  input.Files = GenerateFiles(input.Dir.path(), AStatements, one ? AStatements : ContractsPerFile);
  if (one || QByteArray(ASide) == "convert")
    Convert(input.Files, input.Dir.filePath(QStringLiteral("out.qvxml")));
  else
    PlainPass(input.Files, input.Dir.filePath(QStringLiteral("plain.xml")));
  std::printf("%ld\n", PeakResidentKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 4 && QByteArray(argv[1]) == "--side")
    return RunSide(argv[2], std::atoi(argv[3]));
  int statements = Short() ? 200 : 4000;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith("--statements="))
      statements = std::max(ContractsPerFile, std::atoi(argv[i] + 13));
    else
      args.push_back(argv[i]);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());

  for (int size : {statements, 2 * statements}) {
    auto* input = new TInput;
    input->Files = GenerateFiles(input->Dir.path(), size);
    Inputs.insert(size, input);
    const int repetitions = Short() ? 1 : 5;
    benchmark::RegisterBenchmark("BM_Convert", BM_Convert)->Arg(size)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
    benchmark::RegisterBenchmark("BM_PlainPass", BM_PlainPass)->Arg(size)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
  }
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto time = [&](const char* AName, int ASize) {
    return reporter.Times.value(QStringLiteral("%1/%2").arg(QLatin1String(AName)).arg(ASize));
  };
  std::printf("\nIGB2B conversion against the plain streaming pass (%d and %d statements, %d details each)\n",
              statements, 2 * statements, DetailsPerStatement);
  const auto cpu = [&](const char* AName, int ASize) {
    return reporter.CPUTimes.value(QStringLiteral("%1/%2").arg(QLatin1String(AName)).arg(ASize));
  };
  for (int size : {statements, 2 * statements})
    std::printf("  time ratio at %6d statements: %.2f (CPU time %.2f)\n", size,
                time("BM_Convert", size) / time("BM_PlainPass", size), cpu("BM_Convert", size) / cpu("BM_PlainPass", size));
  std::printf("  time growth when doubled:     conversion %.2f, plain pass %.2f\n",
              time("BM_Convert", 2 * statements) / time("BM_Convert", statements),
              time("BM_PlainPass", 2 * statements) / time("BM_PlainPass", statements));
  long memory[2][2];
  for (int side = 0; side < 2; ++side)
    for (int doubled = 0; doubled < 2; ++doubled)
      memory[side][doubled] = PeakMemory(argv[0], side == 0 ? "convert" : "plain", statements << doubled);
  for (int doubled = 0; doubled < 2; ++doubled)
    std::printf("  peak memory at %6d statements: conversion %ld KiB, plain pass %ld KiB, ratio %.2f\n",
                statements << doubled, memory[0][doubled], memory[1][doubled],
                double(memory[0][doubled]) / double(memory[1][doubled]));
  std::printf("  memory growth when doubled:   conversion %.2f, plain pass %.2f\n",
              double(memory[0][1]) / double(memory[0][0]), double(memory[1][1]) / double(memory[1][0]));
  // One file holding every statement: what the conversion's memory grows by per byte the file grows by
  // (read one contract at a time, a fixed multiple of the file's size; a whole document would take many
  // times more).
  long oneFile[2];
  qint64 fileSize[2];
  for (int doubled = 0; doubled < 2; ++doubled) {
    oneFile[doubled] = PeakMemory(argv[0], "one", statements << doubled);
    QTemporaryDir dir;
    fileSize[doubled] = QFileInfo(GenerateFiles(dir.path(), statements << doubled, statements << doubled).first()).size();
  }
  std::printf("  one file of %d and %d statements (%.1f and %.1f MiB): peak memory %ld and %ld KiB, "
              "%.1f bytes of memory per byte of file\n",
              statements, 2 * statements, fileSize[0] / 1048576.0, fileSize[1] / 1048576.0, oneFile[0], oneFile[1],
              double(oneFile[1] - oneFile[0]) * 1024.0 / double(fileSize[1] - fileSize[0]));
  // Files of the densest markup, one contract each (what a hostile sender makes): a file over what its size
  // allows the reader to hold is refused while it is read, so the peak stays a small multiple of the file.
  for (int megabytes : {Short() ? 2 : 20, Short() ? 8 : 80}) {
    QProcess process;
    process.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--side"), QStringLiteral("dense"), QString::number(megabytes)});
    process.waitForFinished(-1);
    const QList<QByteArray> answer = process.readAllStandardOutput().trimmed().split(' ');
    const long peak = answer.value(0).toLong();
    std::printf("  one contract of dense markup, %d MiB: %s, peak memory %ld KiB, %.1f times the file\n", megabytes,
                answer.value(1) == "1" ? "converted" : "refused", peak, double(peak) / double(megabytes * 1024));
  }
  for (TInput* input : Inputs)
    delete input;
  return 0;
}
