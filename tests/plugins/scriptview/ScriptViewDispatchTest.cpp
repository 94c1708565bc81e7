// The script views' dispatch over every method of tests/data/script/module_declarations.txt: each method is
// called from a script on a recording object with a distinct value per argument; the operation of the same
// name must receive every argument in declaration order with its value and kind, var arguments must come
// back, and the answer must arrive typed (procedures answer 0).

#include "RecordingObject.h"
#include "host/script/ModuleFixture.h"
#include "host/script/ScriptTestSupport.h"
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"
#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace scripttest;

// Lets gtest print QString values in failure messages, written in double quotes.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// One parameter of a parsed declaration; IsVar is set when its group starts with "var ", while a
// "const " prefix is dropped and leaves IsVar false.
struct TParam {
  QString Name;
  QString Type;
  bool IsVar = false;
};

// A fixture method after parsing: the module and class it belongs to, its full declaration text,
// its name, its parameters in declaration order and its result type.
struct TMethod {
  QString Module;
  QString Class;
  QString Declaration;
  QString Name;
  QList<TParam> Params;
  QString Result;  // empty for a procedure
};

// The regex captures the kind (1), the name (2), the text between the outer parentheses (3) and
// the result type (4). For example "function F(var A, B: Integer; const S: String = 'x'):
// Boolean;" gives A and B as var Integer, S as String, and the result Boolean.
TMethod Parse(const QString& AModule, const QString& AClass, const QString& ADeclaration) {
  static const QRegularExpression head(R"(^(function|procedure)\s+(\w+)\s*(?:\((.*)\))?\s*(?::\s*(\w+))?\s*;$)");
  const QRegularExpressionMatch m = head.match(ADeclaration);
  // A declaration that does not match is reported, but parsing goes on with empty captures, giving
  // a nameless method without parameters.
  EXPECT_TRUE(m.hasMatch()) << ADeclaration.toStdString();
  // captured(4) is empty when there is no ": Type" before the semicolon, which marks a procedure.
  TMethod method{AModule, AClass, ADeclaration, m.captured(2), {}, m.captured(4)};
  for (QString group : m.captured(3).split(';', Qt::SkipEmptyParts)) {
    group = group.trimmed();
    bool isVar = false;
    if (group.startsWith("var ")) {
      isVar = true;
      group = group.mid(4);
    } else if (group.startsWith("const ")) {
      group = group.mid(6);
    }
    // Everything after '=' is a default value and is dropped, so "S: String = 'x'" keeps only "S:
    // String".
    const QString declared = group.section('=', 0, 0);
    // The type is everything after the first colon, and it is shared by every comma-separated name
    // before it.
    const QString type = declared.section(':', 1).trimmed();
    for (const QString& name : declared.section(':', 0, 0).split(','))
      method.Params.append({name.trimmed(), type, isVar});
  }
  return method;
}

// Walks every fixture module's lines, where field 0 is the line kind, field 1 the name or class
// and field 2 the values or declaration. Enum and set element lists from all modules go into
// AEnums under upper-cased names, but methods are collected only from the two plug-in modules.
QList<TMethod> FixtureMethods(QHash<QString, QStringList>& AEnums) {
  QList<TMethod> methods;
  for (const FixtureModule& module : LoadModules()) {
    for (const QStringList& f : module.lines) {
      // Enums come from every module, so argument types declared by the host classes also resolve.
      if (f[0] == "enum" || f[0] == "set")
        AEnums.insert(f[1].toUpper(), f[2].split(','));
      if (f[0] == "method" && (module.name == "TNWMCalcDefRTTIFunctions" || module.name == "TCVBRecordFormulaProcessorDefRTTIFunctions"))
        methods.append(Parse(module.name, f[1], f[2]));
    }
  }
  return methods;
}

// The raw answers of the modules' handlers, as the engine receives them.
QVariant gLastAnswer;

// SetUp parses the fixture and adds two script modules whose handlers forward to the generated
// dispatchers while keeping the answer in gLastAnswer. TearDown removes them by the ids that Add
// returned.
class ScriptViewDispatch : public ::testing::Test {
protected:
  void SetUp() override {
    methods = FixtureMethods(enums);
    // The formula processor module registers no enums, hence the empty list.
    ids.push_back(fsRTTIModules().Add("RecordedFormulaView", [](TfsScript* s) {
      ScriptDispatch::Register(s, {}, TCVBRecordFormulaProcessorDefRTTIFunctions::Classes(),
                               TCVBRecordFormulaProcessorDefRTTIFunctions::Methods(),
                               [](void* i, const QString& c, const QString& n, TfsMethodHelper& h) {
                                 // The assignment also yields the answer, so the engine receives
                                 // the same value that the test inspects.
                                 return gLastAnswer = TCVBRecordFormulaProcessorDefRTTIFunctions::CallMethod(i, c, n, h);
                               });
      return std::make_unique<TfsRTTIModule>(s);
    }));
    ids.push_back(fsRTTIModules().Add("RecordedCalcView", [](TfsScript* s) {
      ScriptDispatch::Register(s, TNWMCalcDefRTTIFunctions::Enums(), TNWMCalcDefRTTIFunctions::Classes(),
                               TNWMCalcDefRTTIFunctions::Methods(),
                               [](void* i, const QString& c, const QString& n, TfsMethodHelper& h) {
                                 return gLastAnswer = TNWMCalcDefRTTIFunctions::DispatchScriptMethod(i, c, n, h);
                               });
      return std::make_unique<TfsRTTIModule>(s);
    }));
  }
  // Removing every id restores the registry, so later tests see only the modules they add
  // themselves.
  void TearDown() override {
    for (auto id : ids)
      fsRTTIModules().Remove(id);
  }

  // Keys are stored upper-cased, so type names match regardless of case.
  bool IsEnum(const QString& AType) const { return enums.contains(AType.toUpper()); }
  // A listed type counts as a set when its first element name starts with 'O'. Every set is also
  // an enum here, which is why callers test IsSet before IsEnum.
  bool IsSet(const QString& AType) const { return IsEnum(AType) && enums.value(AType.toUpper()).first().startsWith('O'); }

  // Methods of both plug-in modules, in fixture order.
  QList<TMethod> methods;
  // Upper-cased enum or set name mapped to its element names in order.
  QHash<QString, QStringList> enums;
  std::vector<TfsRTTIModuleId> ids;
};

// What the script passes for argument I and what the operation must receive.
struct TPassed {
  // Kind is the tag the recording must store for the argument, and Received is the value it must
  // store.
  QString Init;      // script statements giving the variable its value
  QString Kind;
  QVariant Received;
};

// For each method, this builds a script that declares p0..pN with the parameter types, gives each
// a distinct value, calls Obj.<name> (storing into r when there is a result), then compares the
// recorded call, the var write-backs and the typed answer.
TEST_F(ScriptViewDispatch, EveryMethodReachesItsOperationWithTypedArgumentsWriteBacksAndResult) {
  // Pins the number of parsed methods, so a parse that loses methods fails here instead of
  // silently checking fewer.
  ASSERT_EQ(methods.size(), 184);
  // Serves as the record object for every record argument; only its address is passed and
  // compared.
  char plainRecord = 0;
  for (const TMethod& m : methods) {
    SCOPED_TRACE((m.Class + " " + m.Declaration).toStdString());
    // A fresh script per method keeps the O<i> names of earlier iterations from colliding.
    TfsScript s;
    ASSERT_EQ(s.RegistrationErrors().join("\n").toStdString(), "");
    // The recorder is registered as Obj under the method's own class, so the call dispatches
    // through that class's table.
    IntfPtr<IRecorderIdentity> self(NewInterfaced<TRecorder>());
    s.AddInterface("Obj", self.get(), m.Class);
    QString vars, body, call;
    QList<TPassed> passed;
    // Owns the recorders passed as object arguments until the iteration ends.
    std::vector<IntfPtr<IRecorderIdentity>> objects;
    for (int i = 0; i < m.Params.size(); ++i) {
      const TParam& p = m.Params[i];
      const QString v = QString("p%1").arg(i);
      vars += QString("  %1: %2;\n").arg(v, p.Type);
      TPassed x;
      if (p.Type == "Int64") {
        // Values go beyond 32 bits, e.g. argument 2 is 3000002001, so any narrowing to Integer
        // would show as a mismatch.
        const qlonglong value = 3000000000LL + 1000 * i + 1;
        x = {QString("%1 := %2;").arg(v).arg(value), "Int64", value};
      } else if (p.Type == "Integer") {
        // Argument 3 gets 103, distinct from every other position.
        x = {QString("%1 := %2;").arg(v).arg(100 + i), "Integer", 100 + i};
      } else if (p.Type == "double" || p.Type == "TDateTime") {
        // Argument 1 of type double gets 1.25, and argument 0 of type TDateTime gets 45000.5; both
        // fractions print exactly with two decimals. TDateTime is expected under the kind
        // "double".
        const double value = (p.Type == "double" ? 0.25 : 45000.5) + i;
        x = {QString("%1 := %2;").arg(v, QString::number(value, 'f', 2)), "double", value};
      } else if (p.Type == "Boolean") {
        // Even positions pass True and odd positions pass False.
        x = {QString("%1 := %2;").arg(v, i % 2 ? "False" : "True"), "Boolean", i % 2 == 0};
      } else if (p.Type == "String") {
        x = {QString("%1 := 's%2';").arg(v).arg(i), "String", QString("s%1").arg(i)};
      } else if (IsSet(p.Type)) {
        const QStringList elements = enums.value(p.Type.toUpper());
        // The first and last elements are combined, and the expected mask is bit 0 plus bit n-1:
        // 1|8 = 9 for four elements, or just 1 for a one-element set.
        x = {QString("%1 := %2 + %3;").arg(v, elements.first(), elements.last()), "set",
             1 | (1 << (elements.size() - 1))};
      } else if (IsEnum(p.Type)) {
        const QStringList values = enums.value(p.Type.toUpper());
        // Ordinal 1, or 0 when the enum has a single value.
        const int ordinal = std::min<int>(1, values.size() - 1);
        x = {QString("%1 := %2;").arg(v, values[ordinal]), "ordinal", ordinal};
      } else if (p.Type == "DIQVDataRecordEx" || p.Type == "DIQVDataRecord") {
        // Each record argument is a global O<i> bound to plainRecord with the parameter's record
        // type.
        s.AddObject(QString("O%1").arg(i), &plainRecord, p.Type);
        x = {QString("%1 := O%2;").arg(v).arg(i), "record", QVariant::fromValue(static_cast<void*>(&plainRecord))};
      } else if (p.Type == "DIStringListData") {
        // A string list arrives empty, while an integer list carries one element above 32 bits,
        // 9000000000 + i.
        x = {QString("%1 := DIStringListData.Create;").arg(v), "stringlist", QStringList()};
      } else if (p.Type == "DIIntegerListData") {
        // arg(v) fills both %1 places, so the same variable is created and then filled.
        x = {QString("%1 := DIIntegerListData.Create; %1.Add(%2);").arg(v).arg(9000000000LL + i), "integerlist",
             QVariantList{9000000000LL + i}};
      } else {
        // Any other type gets a new recorder registered under that interface type, and the
        // operation must receive that recorder's id.
        objects.push_back(IntfPtr<IRecorderIdentity>(NewInterfaced<TRecorder>()));
        s.AddInterface(QString("O%1").arg(i), objects.back().get(), p.Type);
        x = {QString("%1 := O%2;").arg(v).arg(i), "object", objects.back()->RecorderId()};
      }
      body += "  " + x.Init + "\n";
      call += (i ? ", " : "") + v;
      passed.append(x);
    }
    if (!m.Result.isEmpty())
      vars += QString("  r: %1;\n").arg(m.Result);
    // The name is sent lower-cased, yet the recording must report the declared name, so dispatch
    // cannot depend on case.
    const QString invocation = QString("Obj.%1%2").arg(m.Name.toLower(), call.isEmpty() ? QString() : "(" + call + ")");
    // A parameterless procedure yields just "begin", "  Obj.name;" and "end." with no var section.
    const QString text = (vars.isEmpty() ? QString() : "var\n" + vars) + "begin\n" + body + "  " +
                         (m.Result.isEmpty() ? invocation : "r := " + invocation) + ";\nend.";
    s.Lines = text.split('\n');
    ASSERT_TRUE(s.Compile()) << s.ErrorPos().toStdString() << " " << s.ErrorMsg().toStdString() << "\n" << text.toStdString();
    // Both are cleared so that values left by the previous method cannot satisfy this method's
    // checks.
    recording::LastCall() = {};
    gLastAnswer = QVariant();
    try {
      // A host exception becomes a test failure that shows the script text.
      s.Execute();
    } catch (const Exception& e) {
      FAIL() << e.Message().toStdString() << "\n" << text.toStdString();
    }

    const recording::TCall& got = recording::LastCall();
    EXPECT_EQ(got.Name, m.Name);
    ASSERT_EQ(got.Args.size(), passed.size());
    for (int i = 0; i < passed.size(); ++i) {
      SCOPED_TRACE(QString("argument %1 %2").arg(i + 1).arg(m.Params[i].Name).toStdString());
      EXPECT_EQ(got.Args[i].first, passed[i].Kind);
      EXPECT_EQ(got.Args[i].second, passed[i].Received);
      // Only var parameters are read back after the call.
      if (!m.Params[i].IsVar)
        continue;
      const QVariant back = s.GetVariable(QString("p%1").arg(i));
      const QString& t = m.Params[i].Type;
      // The recording writes fixed values into var numbers. Any other var parameter must come back
      // as a different object, with an id greater than the one passed.
      if (t == "Int64")
        EXPECT_EQ(back.toLongLong(), recording::Int64Back);
      else if (t == "Integer")
        EXPECT_EQ(back.toLongLong(), recording::IntegerBack);
      else if (t == "double" || t == "TDateTime")
        EXPECT_EQ(back.toDouble(), recording::FloatBack);
      else
        EXPECT_GT(recording::IdOf(VarToIntf(back)), passed[i].Received.toInt()) << "a new object came back";
    }

    // After the procedure check, the result checks are skipped.
    if (m.Result.isEmpty()) {
      EXPECT_EQ(gLastAnswer, QVariant(0)) << "a procedure answers 0";
      continue;
    }
    const QVariant r = s.GetVariable("r");
    const QString& t = m.Result;
    // Int64 and float answers are also checked by the raw answer's type, so an answer narrowed to
    // another type fails even when the value still matches.
    if (t == "Int64") {
      EXPECT_EQ(gLastAnswer.metaType().id(), QMetaType::LongLong);
      EXPECT_EQ(r.toLongLong(), recording::Int64Answer);
    } else if (t == "Integer") {
      EXPECT_EQ(r.toLongLong(), recording::IntegerAnswer);
    } else if (t == "double" || t == "TDateTime") {
      EXPECT_EQ(gLastAnswer.metaType().id(), QMetaType::Double);
      EXPECT_EQ(r.toDouble(), recording::FloatAnswer);
    } else if (t == "Boolean") {
      EXPECT_EQ(gLastAnswer, QVariant(true));
    } else if (t == "String") {
      EXPECT_EQ(gLastAnswer, QVariant(QString("text")));
    } else if (t == "Variant") {
      EXPECT_EQ(r, QVariant(QString("variant")));
    } else if (t == "TNWMPluginModeSet") {
      EXPECT_EQ(r.toLongLong(), 15) << "all four plug-in modes";
    } else if (IsEnum(t)) {
      EXPECT_EQ(r.toLongLong(), 1) << "the ordinal";
    } else if (t == "DIStringListData") {
      IntfPtr<IStringListData> list = IntfPtr<IStringListData>::queryFrom(VarToIntf(r));
      ASSERT_TRUE(list);
      EXPECT_EQ(list->List(), QStringList({"a", "b"}));
    } else if (t == "DIIntegerListData") {
      IntfPtr<IIntegerListData> list = IntfPtr<IIntegerListData>::queryFrom(VarToIntf(r));
      ASSERT_TRUE(list);
      EXPECT_EQ(list->List().Items(), QList<qint64>({3, 5000000000LL}));
    } else if (t == "DIQVDataRecordEx") {
      EXPECT_EQ(VarToDataRecord(r), recording::RecordAnswer());
    } else if (t == "DIPersonStructure") {
      IntfPtr<IPersonStructure> structure = IntfPtr<IPersonStructure>::queryFrom(VarToIntf(r));
      ASSERT_TRUE(structure);
      EXPECT_EQ(structure->GetCount(), recording::IntegerAnswer) << "the script's structure reaches the operation's";
    } else {
      // Any other result type must be an object whose id exceeds Obj's, meaning the operation
      // supplied it rather than returning Obj.
      EXPECT_GT(recording::IdOf(VarToIntf(r)), self->RecorderId()) << "an object of the operation";
    }
  }
}

} // namespace

namespace {

// What a module's tables register, as fixture lines.
QList<QStringList> TableLines(const QList<ScriptDispatch::TEnumRow>& AEnums, const QList<ScriptDispatch::TClassRow>& AClasses,
                              const QList<ScriptDispatch::TRow>& AMethods) {
  // Rebuilds the fixture's line layout from a module's tables in the order enums, classes,
  // methods, and tags a declaration that starts with "constructor" as a constructor line.
  QList<QStringList> lines;
  for (const auto& e : AEnums)
    lines.append({e.IsSet ? "set" : "enum", e.Name, e.Values});
  for (const auto& c : AClasses)
    lines.append({"class", c.Name, c.Parent});
  for (const auto& m : AMethods) {
    // Declarations are held as UTF-8 bytes in the tables.
    const QString declaration = QString::fromUtf8(m.Declaration);
    lines.append({declaration.startsWith("constructor") ? "constructor" : "method", m.ClassName, declaration});
  }
  return lines;
}

// The lists are compared whole, so a declaration that differs, is missing or is out of order
// fails. The test then checks the per-class method counts and the GUID each scripted class maps
// to.
TEST(ScriptViewRegistration, ModulesRegisterTheFixturesDeclarationsInOrderWithTheirInterfacesGUIDs) {
  QHash<QString, QList<QStringList>> fixture;
  for (const FixtureModule& m : LoadModules())
    fixture.insert(m.name, m.lines);
  EXPECT_EQ(TableLines({}, THostCalcScriptClasses::Classes(), THostCalcScriptClasses::Methods()),
            fixture.value("THostCalcScriptClasses"));
  EXPECT_EQ(TableLines({}, TCVBRecordFormulaProcessorDefRTTIFunctions::Classes(),
                       TCVBRecordFormulaProcessorDefRTTIFunctions::Methods()),
            fixture.value("TCVBRecordFormulaProcessorDefRTTIFunctions"));
  EXPECT_EQ(TableLines(TNWMCalcDefRTTIFunctions::Enums(), TNWMCalcDefRTTIFunctions::Classes(),
                       TNWMCalcDefRTTIFunctions::Methods()),
            fixture.value("TNWMCalcDefRTTIFunctions"));
  EXPECT_EQ(TNWMCalcDefRTTIFunctions::Enums().size(), 43);

  // Counts for both plug-in modules are merged, and the classes of the two modules do not overlap.
  QHash<QString, int> counts;
  for (const auto& m : TNWMCalcDefRTTIFunctions::Methods())
    ++counts[m.ClassName];
  for (const auto& m : TCVBRecordFormulaProcessorDefRTTIFunctions::Methods())
    ++counts[m.ClassName];
  const QHash<QString, int> expected{{"DIContracInfoItem", 26}, {"DIContractInfoTotal", 6}, {"DIContractInfos", 15},
                                     {"DINWMCalcInfo", 4},      {"DINWMCalcRecord", 40},    {"DINWMCalc", 21},
                                     {"DINWMCalcClient", 2},    {"DINWMCalcExtFunc", 62},   {"DIRecordProcessor", 4},
                                     {"DIRecordConditions", 1}, {"DIRecordFormulas", 3}};
  EXPECT_EQ(counts, expected);

  const QList<QPair<QString, TGUID>> guids{
      {"DIContracInfoItem", IContracInfoItem::IID},   {"DIContractInfoTotal", IContractInfoTotal::IID},
      {"DIContractInfos", IContractInfos::IID},       {"DINWMCalcInfo", INWMCalcInfo::IID},
      {"DINWMCalcRecord", INWMCalcRecord::IID},       {"DINWMCalc", INWMCalc::IID},
      {"DINWMCalcClient", INWMCalcClient::IID},       {"DINWMCalcExtFunc", INWMCalcExtFunc::IID}};
  // ScriptedInterface returns the GUID as a string, which is parsed before it is compared with the
  // interface's IID.
  for (const auto& [cls, iid] : guids)
    EXPECT_EQ(TGUID::fromString(TNWMCalcDefRTTIFunctions::ScriptedInterface(cls)), iid) << cls.toStdString();
  EXPECT_EQ(TGUID::fromString(TCVBRecordFormulaProcessorDefRTTIFunctions::ScriptedInterface("DIRecordProcessor")), IRecordProcessor::IID);
  EXPECT_EQ(TGUID::fromString(TCVBRecordFormulaProcessorDefRTTIFunctions::ScriptedInterface("DIRecordConditions")), IRecordConditions::IID);
  EXPECT_EQ(TGUID::fromString(TCVBRecordFormulaProcessorDefRTTIFunctions::ScriptedInterface("DIRecordFormulas")), IRecordFormulas::IID);
}

// The modules as the deliverables add them, after the host's classes: every declaration is accepted.
TEST(ScriptViewRegistration, TheRealModulesRegisterWithoutErrorsAfterTheHostClasses) {
  // The host classes must already be registered before the plug-in modules are added on top of
  // them.
  const QStringList before = fsRTTIModules().Names();
  EXPECT_TRUE(before.contains("THostCalcScriptClasses")) << before.join(u',').toStdString();
  // The real modules are added by type and removed again in reverse order at the end.
  auto formula = fsRTTIModules().Add<TCVBRecordFormulaProcessorDefRTTIFunctions>("TCVBRecordFormulaProcessorDefRTTIFunctions");
  auto calc = fsRTTIModules().Add<TNWMCalcDefRTTIFunctions>("TNWMCalcDefRTTIFunctions");
  {
    TfsScript s;
    EXPECT_EQ(s.RegistrationErrors().join("\n").toStdString(), "");
    // Uses set constants and an enum constant in arithmetic, so these must be registered as
    // numeric constants that compile and evaluate to 305.
    EXPECT_EQ(Outcome(s, "function Main: Integer; begin Result := OmotCareer + OmotCalcExecutor + crdtDate * 100; end; begin end."),
              "305");
  }
  fsRTTIModules().Remove(calc);
  fsRTTIModules().Remove(formula);
}

} // namespace

namespace {

// An uncounted person structure of one person whose life ends when it is freed, as the pass's structure.
class TEndingStructure : public TUncountedInterfacedObject, public IPersonStructure, public IObjectLife {
public:
  // A fixed person item: ID 3000000001, level 1, caption "Big", no boss, and -1 as its mode group
  // DBID.
  struct TItem : public TUncountedInterfacedObject, public IPersonItem {
    qint64 GetBossID() override { return 0; }
    qint64 GetID() override { return 3000000001LL; }
    QString GetAdvDetail(const QString&) override { return {}; }
    int GetLevel(int, const QString&, IPersonItem*) override { return 1; }
    QString GetCaption() override { return QStringLiteral("Big"); }
    void AddAdvDetail(const QString&) override {}
    qint64 GetPersonCalcModeGroupDBID() override { return -1; }

  protected:
    // Exposes IPersonItem besides the interfaces of the uncounted base.
    bool GetInterface(const TGUID& AIID, void** AObj) override {
      return GetInterfaceOf<IPersonItem>(this, AIID, AObj) || TUncountedInterfacedObject::GetInterface(AIID, AObj);
    }
  };
  int GetCount() override { return 1; }
  IPersonItem* GetItem(int) override { return &Item; }
  IPersonItem* GetItemByID(qint64 AID) override { return AID == Item.GetID() ? &Item : nullptr; }
  // Builds the life from FToken, which is freed with the object; the bad-input test deletes the
  // structure and then expects use of a kept item to fail.
  TObjectLife Life() override { return TObjectLife(FToken); }
  TItem Item;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<IPersonStructure, IObjectLife>(this, AIID, AObj) || TUncountedInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  // The token's value is never read; only its lifetime matters.
  std::shared_ptr<const int> FToken = std::make_shared<const int>(0);
};

// "error L:C: message" for a script error, "Class L:C: message" for a host exception.
QString Failure(TfsScript& AScript, const QString& AFunction, QVariantList AArgs = {}) {
  try {
    AScript.CallFunction(AFunction, AArgs);
    return QStringLiteral("ok");
  } catch (const EfsScriptError& e) {
    return QStringLiteral("error %1: %2").arg(e.ErrorPos(), e.Message());
  } catch (const Exception& e) {
    return QStringLiteral("%1 %2: %3").arg(e.ClassName(), AScript.ErrorPos(), e.Message());
  }
}

// Reuses the dispatch fixture, so the recorded modules are registered for these scripts.
class ScriptViewBadInput : public ScriptViewDispatch {};

// Each procedure feeds one kind of bad input. Keep first stores an item and a record in globals,
// whose owners are then destroyed, so that later use of either must fail with a message rather
// than a crash.
TEST_F(ScriptViewBadInput, IsAScriptErrorAtItsPositionNeverACrash) {
  TfsScript s;
  IntfPtr<IRecorderIdentity> engine(NewInterfaced<TRecorder>());
  s.AddInterface("Engine", engine.get(), "DINWMCalcExtFunc");
  s.Lines = QString(R"(var
  Kept: DIPersonItem;
  KeptData: DIQVDataRecordEx;
procedure EmptyVariable;
var R: DINWMCalcRecord;
begin
  R.Get_CalcName;
end;
procedure WrongInstance;
var V: Variant; R: DINWMCalcRecord;
begin
  V := Engine; R := V;
  R.Get_CalcName;
end;
procedure WrongArgument;
var V: Variant; R: DINWMCalcRecord; Used: Double;
begin
  V := Engine; R := V;
  Engine.Do_AddSpecialProvision(R, 1, 2, 'x', 3, sbmEV, Used);
end;
procedure TextForNumber;
var V: Variant;
begin
  V := 'abc';
  Engine.Get_ProductTypeName(V);
end;
procedure IndexBeyond32Bits;
begin
  Engine.Do_Progress('x', 5000000000, 1);
end;
procedure Keep(AItem: DIPersonItem; AData: DIQVDataRecordEx);
begin
  Kept := AItem; KeptData := AData;
end;
procedure UseKeptItem;
begin
  Kept.GetID;
end;
procedure UseKeptData;
begin
  KeptData.Get_FieldValue('pnumber', -1);
end;
begin
end.)").split('\n');
  ASSERT_TRUE(s.Compile()) << s.ErrorPos().toStdString() << " " << s.ErrorMsg().toStdString();

  // Uncounted, so it must be deleted explicitly, which ends its life.
  auto* structure = new TEndingStructure;
  auto dataLife = std::make_shared<const int>(0);
  char record = 0;
  QVariantList kept{PersonItemToVar(structure, &structure->Item),
                    DataRecordToVar(reinterpret_cast<TQVCustomRecordSet*>(&record), TObjectLife(dataLife))};
  ASSERT_EQ(Failure(s, "Keep", kept), "ok");
  // Clearing the list first leaves the script's globals as the only holders of the kept values.
  kept.clear();
  delete structure;
  dataLife.reset();

  const QList<QPair<QString, QString>> cases{
      {"EmptyVariable", "error 7:5: Cannot call 'Get_CalcName' on a nil object"},
      {"WrongInstance", "error 12:21: Invalid class typecast: an object of class DINWMCalcExtFunc is not a DINWMCalcRecord"},
      {"WrongArgument", "error 18:21: Invalid class typecast: an object of class DINWMCalcExtFunc is not a DINWMCalcRecord"},
      {"TextForNumber", "error 25:30: 'abc' is not a valid integer value"},
      {"IndexBeyond32Bits", "EConvertError 29:10: 5000000000 is beyond the 32 bits of an Integer: argument 2 (ACurrent) of Do_Progress"},
      {"UseKeptItem", "Exception 37:8: The person structure is no longer available: the calculation pass it belonged to has ended"},
      {"UseKeptData", "Exception 41:12: The record data is no longer available: its owner has gone (a booking record's contract data "
                      "lasts as long as its forward)"},
  };
  for (const auto& [procedure, expected] : cases)
    EXPECT_EQ(Failure(s, procedure), expected) << procedure.toStdString();
}

// A counted structure stays alive as long as a script holds one of its items.
TEST_F(ScriptViewBadInput, APersonItemKeepsACountedStructureAlive) {
  // A counted structure whose destructor raises the flag, so the test sees the moment the last
  // reference goes.
  class TCountedStructure : public TInterfacedObject, public IPersonStructure {
  public:
    explicit TCountedStructure(bool* AFreed) : FFreed(AFreed) {}
    ~TCountedStructure() override { *FFreed = true; }
    int GetCount() override { return 1; }
    IPersonItem* GetItem(int) override { return &Item; }
    IPersonItem* GetItemByID(qint64) override { return &Item; }
    TEndingStructure::TItem Item;

  protected:
    bool GetInterface(const TGUID& AIID, void** AObj) override {
      return GetInterfaceOf<IPersonStructure>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
    }

  private:
    bool* FFreed;
  };
  bool freed = false;
  TfsScript s;
  s.Lines = QString("var Kept: DIPersonItem;\n"
                    "procedure Keep(S: DIPersonStructure); begin Kept := S.GetItem(0); end;\n"
                    "function Later: Int64; begin Result := Kept.GetID; end;\n"
                    "procedure Drop; begin Kept := nil; end;\n"
                    "begin end.").split('\n');
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg().toStdString();
  {
    // The inner scope drops the test's own reference, so afterwards only the script's kept item
    // can keep the structure alive.
    IntfPtr<IPersonStructure> structure(NewInterfaced<TCountedStructure>(&freed));
    QVariantList args{PersonStructureToVar(structure.get())};
    s.CallFunction("Keep", args);
  }
  EXPECT_FALSE(freed);
  // The item still answers with the fixed ID, so the structure was not freed.
  EXPECT_EQ(s.CallFunction("Later").toLongLong(), 3000000001LL);
  // Releasing the last item frees the structure, which shows the item held a reference to it.
  s.CallFunction("Drop");
  EXPECT_TRUE(freed);
}

} // namespace
