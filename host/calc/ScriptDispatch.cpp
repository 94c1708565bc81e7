/*
 * Holds the helpers behind table-driven script methods. They convert script arguments to C++
 * numbers and interfaces, and raise EConvertError or Exception with a message that names the
 * argument and the method. Register adds the enum, class and method rows to a TfsScript. IndexRows
 * and Dispatch find a row's Call again by an upper-case "CLASS.METHOD" key. Register and IndexRows
 * read the same method rows, so Dispatch finds a registered method by its class name and by the
 * name MethodName takes from the declaration.
 */
#include "host/calc/ScriptDispatch.h"

#include <QRegularExpression>
#include <limits>

namespace ScriptDispatch {

namespace {

QString ArgumentText(int AIndex, const TfsMethodHelper& ACaller) {
  return QStringLiteral("argument %1 (%2) of %3")
      .arg(AIndex + 1)
      .arg(ACaller.ParamInfo(AIndex).Name, MethodName(ACaller.DeclText()));
}

// Never returns, so each caller's following return runs only after a successful conversion.
[[noreturn]] void NotANumber(const QVariant& AValue, const QString& AType, int AIndex, const TfsMethodHelper& ACaller) {
  throw EConvertError(QStringLiteral("'%1' is not a valid %2: %3").arg(AValue.toString(), AType, ArgumentText(AIndex, ACaller)));
}

} // namespace

// The pattern allows leading blanks and any case of the keyword, and captures the first word after
// it: "  Function Get_Count: Integer;" gives "Get_Count". Text without such a head comes back
// whole. The regex is compiled once and then shared.
QString MethodName(const QString& ADeclaration) {
  static const QRegularExpression head(QStringLiteral(R"(^\s*(?:function|procedure|constructor)\s+(\w+))"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = head.match(ADeclaration);
  return m.hasMatch() ? m.captured(1) : ADeclaration;
}

// toLongLong reports failure through ok: a string "12" converts, while "abc" raises "'abc' is not
// a valid Int64".
qint64 ToInt64(const QVariant& AValue, int AIndex, const TfsMethodHelper& ACaller) {
  bool ok = false;
  const qint64 value = AValue.toLongLong(&ok);
  if (!ok)
    NotANumber(AValue, QStringLiteral("Int64"), AIndex, ACaller);
  return value;
}

int ToInt32(const QVariant& AValue, int AIndex, const TfsMethodHelper& ACaller) {
  const qint64 value = ToInt64(AValue, AIndex, ACaller);
  // ToInt64 accepts 3000000000, but it lies above 2147483647 and raises here. -2147483648 passes.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw EConvertError(QStringLiteral("%1 is beyond the 32 bits of an Integer: %2").arg(value).arg(ArgumentText(AIndex, ACaller)));
  return int(value);
}

double ToDouble(const QVariant& AValue, int AIndex, const TfsMethodHelper& ACaller) {
  bool ok = false;
  const double value = AValue.toDouble(&ok);
  if (!ok)
    NotANumber(AValue, QStringLiteral("floating point value"), AIndex, ACaller);
  return value;
}

void* QueryArgument(const QVariant& AValue, const TGUID& AIID, int AIndex, const TfsMethodHelper& ACaller) {
  // A value that is neither an interface nor an object counts as nil and answers nullptr. An
  // object without an interface raises instead.
  IInterface* intf = VarToIntf(AValue);
  if (!intf) {
    if (VarToObject(AValue))
      throw Exception(QStringLiteral("%1: the object is not a %2").arg(ArgumentText(AIndex, ACaller), ACaller.ParamInfo(AIndex).TypeName));
    return nullptr;
  }
  void* result = nullptr;
  // Only S_OK counts as success. On success, result carries the reference QueryInterface added,
  // and the caller owns it (TArg adopts it into an IntfPtr).
  if (intf->QueryInterface(AIID, &result) != S_OK)
    throw Exception(QStringLiteral("%1: the object is not a %2").arg(ArgumentText(AIndex, ACaller), ACaller.ParamInfo(AIndex).TypeName));
  return result;
}

void* QueryInstance(void* AInstance, const TGUID& AIID, const QString& AClassName, const TfsMethodHelper& ACaller) {
  void* result = nullptr;
  // Unlike QueryArgument, a null instance raises too: a method called on nil has no object to run
  // on.
  if (!AInstance || static_cast<IInterface*>(AInstance)->QueryInterface(AIID, &result) != S_OK)
    throw Exception(QStringLiteral("%1 called on an object that is not a %2").arg(MethodName(ACaller.DeclText()), AClassName));
  return result;
}

TObjectLife LifeOf(void* AInstance) {
  // Without an instance, or when it does not answer IObjectLife, the default TObjectLife is
  // returned.
  if (!AInstance)
    return {};
  void* life = nullptr;
  if (static_cast<IInterface*>(AInstance)->QueryInterface(IObjectLife::IID, &life) != S_OK)
    return {};
  // adopt takes over the reference QueryInterface added, so it is released when holder goes out of
  // scope after Life() is read.
  IntfPtr<IObjectLife> holder = IntfPtr<IObjectLife>::adopt(static_cast<IObjectLife*>(life));
  return holder->Life();
}

void Register(TfsScript* AScript, const QList<TEnumRow>& AEnums, const QList<TClassRow>& AClasses,
              const QList<TRow>& AMethods, const TfsCallMethodEvent& AHandler) {
  // Enums come first, then classes, then methods: each method row looks up its class in the map
  // filled from the class rows. That map's keys keep the rows' exact case.
  for (const TEnumRow& e : AEnums) {
    if (e.IsSet)
      AScript->AddEnumSet(QLatin1String(e.Name), QLatin1String(e.Values));
    else
      AScript->AddEnum(QLatin1String(e.Name), QLatin1String(e.Values));
  }
  QHash<QString, TfsClassVariable*> classes;
  for (const TClassRow& c : AClasses)
    classes.insert(QLatin1String(c.Name), AScript->AddClass(QLatin1String(c.Name), QLatin1String(c.Parent)));
  for (const TRow& row : AMethods) {
    TfsClassVariable* cls = classes.value(QLatin1String(row.ClassName));
    const QString declaration = QString::fromUtf8(row.Declaration);
    // Only a declaration that starts with lower-case "constructor" is added as a constructor;
    // every other declaration is added as a method.
    if (declaration.startsWith(QLatin1String("constructor")))
      cls->AddConstructor(declaration, AHandler);
    else
      cls->AddMethod(declaration, AHandler);
  }
}

QHash<QString, const TRow*> IndexRows(const QList<TRow>& AMethods) {
  QHash<QString, const TRow*> index;
  for (const TRow& row : AMethods)
    index.insert(QString::fromLatin1(row.ClassName).toUpper() + u'.' + MethodName(QString::fromUtf8(row.Declaration)).toUpper(), &row);
  return index;
}

QVariant Dispatch(const QHash<QString, const TRow*>& AIndex, void* AInstance, const QString& AClassName,
                  const QString& AMethodName, TfsMethodHelper& ACaller) {
  // Both parts are upper-cased, so the lookup ignores case. A missing row answers QVariant(0).
  const TRow* row = AIndex.value(AClassName.toUpper() + u'.' + AMethodName.toUpper());
  return row ? row->Call(AInstance, AClassName, ACaller) : QVariant(0);
}

} // namespace ScriptDispatch
