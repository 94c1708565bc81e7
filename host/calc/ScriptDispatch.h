#pragma once
// Script methods that call the interface operation of the same name, kept as data: one row per method
// with its script class, its declaration text and the operation. Invoke<&IFoo::Bar> obtains the instance
// by QueryInterface with IFoo's GUID, reads the arguments in declaration order and converts each by the
// operation's C++ parameter type (interfaces by QueryInterface with their GUID, nil as no reference),
// calls, writes every var argument (non-const reference) back and converts the result by its C++ type.
// Procedures answer 0. A script-supplied object is never cast: what does not answer the GUID is an error.

#include "host/calc/CalcTypes.h"
#include "host/calc/HostScriptClasses.h"
#include "host/framework/NWMPluginMode.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"

#include <QHash>
#include <QList>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ScriptDispatch {

using TCall = QVariant (*)(void* AInstance, const QString& AClassName, TfsMethodHelper& ACaller);

struct TRow {
  const char* ClassName;
  const char* Declaration;
  TCall Call;
};

struct TClassRow {
  const char* Name;
  const char* Parent;
  const char* InterfaceGUID;  // what ScriptedInterface answers; empty for a plain object
};

struct TEnumRow {
  bool IsSet;
  const char* Name;
  const char* Values;
};

// The name in a declaration text ("function Get_Count: Integer;" -> "Get_Count").
NWM_CALC_EXPORT QString MethodName(const QString& ADeclaration);
NWM_CALC_EXPORT qint64 ToInt64(const QVariant& AValue, int AIndex, const TfsMethodHelper& ACaller);
// An Integer of the script is 64-bit; one beyond 32 bits is a conversion error.
NWM_CALC_EXPORT int ToInt32(const QVariant& AValue, int AIndex, const TfsMethodHelper& ACaller);
NWM_CALC_EXPORT double ToDouble(const QVariant& AValue, int AIndex, const TfsMethodHelper& ACaller);
// The object argument as the interface of that GUID, with a reference for the caller (QueryInterface's
// answer); nullptr for nil; raises when the object does not answer the GUID.
NWM_CALC_EXPORT void* QueryArgument(const QVariant& AValue, const TGUID& AIID, int AIndex,
                                          const TfsMethodHelper& ACaller);
NWM_CALC_EXPORT void* QueryInstance(void* AInstance, const TGUID& AIID, const QString& AClassName,
                                          const TfsMethodHelper& ACaller);
// The life of what the instance hands out (IObjectLife), untracked when it answers none.
NWM_CALC_EXPORT TObjectLife LifeOf(void* AInstance);

// Registers enumerations, classes and methods of the tables in their order; every method calls AHandler.
NWM_CALC_EXPORT void Register(TfsScript* AScript, const QList<TEnumRow>& AEnums, const QList<TClassRow>& AClasses,
                              const QList<TRow>& AMethods, const TfsCallMethodEvent& AHandler);
// The rows by "CLASS.METHOD" in upper case; the rows must outlive the index.
NWM_CALC_EXPORT QHash<QString, const TRow*> IndexRows(const QList<TRow>& AMethods);
// Calls the row of the registering class and method; an unknown class or name answers 0, calling nothing.
NWM_CALC_EXPORT QVariant Dispatch(const QHash<QString, const TRow*>& AIndex, void* AInstance, const QString& AClassName,
                                  const QString& AMethodName, TfsMethodHelper& ACaller);

// ---- arguments, by C++ parameter type

template <class T, class = void>
struct TArg;

template <class TStore>
struct TByValue {
  using Store = TStore;
  static TStore& Pass(TStore& AStore) { return AStore; }
  static void WriteBack(TfsMethodHelper&, int, const TStore&) {}
};

template <>
struct TArg<qint64> : TByValue<qint64> {
  static qint64 Read(const QVariant& V, int I, const TfsMethodHelper& H) { return ToInt64(V, I, H); }
};
template <>
struct TArg<int> : TByValue<int> {
  static int Read(const QVariant& V, int I, const TfsMethodHelper& H) { return ToInt32(V, I, H); }
};
template <>
struct TArg<double> : TByValue<double> {
  static double Read(const QVariant& V, int I, const TfsMethodHelper& H) { return ToDouble(V, I, H); }
};
template <>
struct TArg<bool> : TByValue<bool> {
  static bool Read(const QVariant& V, int, const TfsMethodHelper&) { return V.toBool(); }
};
template <>
struct TArg<const QString&> : TByValue<QString> {
  static QString Read(const QVariant& V, int, const TfsMethodHelper&) { return V.toString(); }
};
template <>
struct TArg<QString> : TArg<const QString&> {};
template <>
struct TArg<const QVariant&> : TByValue<QVariant> {
  static QVariant Read(const QVariant& V, int, const TfsMethodHelper&) { return V; }
};
template <class E>
struct TArg<E, std::enable_if_t<std::is_enum_v<E>>> : TByValue<E> {
  static E Read(const QVariant& V, int I, const TfsMethodHelper& H) { return static_cast<E>(ToInt32(V, I, H)); }
};
template <class E>
struct TArg<TEnumSet<E>> : TByValue<TEnumSet<E>> {
  static TEnumSet<E> Read(const QVariant& V, int I, const TfsMethodHelper& H) {
    return TEnumSet<E>::FromMask(quint32(ToInt64(V, I, H)));
  }
};
// An interface argument: the object's reference for the interface's GUID, held for the call.
template <class X>
struct TArg<X*, std::enable_if_t<std::is_base_of_v<IInterface, X>>> {
  using Store = IntfPtr<X>;
  static Store Read(const QVariant& V, int I, const TfsMethodHelper& H) {
    return IntfPtr<X>::adopt(static_cast<X*>(QueryArgument(V, X::IID, I, H)));
  }
  static X* Pass(Store& S) { return S.get(); }
  static void WriteBack(TfsMethodHelper&, int, const Store&) {}
};
template <>
struct TArg<TQVCustomRecordSet*> : TByValue<TQVCustomRecordSet*> {
  static TQVCustomRecordSet* Read(const QVariant& V, int, const TfsMethodHelper&) { return VarToDataRecord(V); }
};
template <>
struct TArg<const TSortedIntegerList*> {
  using Store = IntfPtr<IIntegerListData>;
  static Store Read(const QVariant& V, int I, const TfsMethodHelper& H) {
    return Store::adopt(static_cast<IIntegerListData*>(QueryArgument(V, IIntegerListData::IID, I, H)));
  }
  static const TSortedIntegerList* Pass(Store& S) { return S ? &S->List() : nullptr; }
  static void WriteBack(TfsMethodHelper&, int, const Store&) {}
};
// A list the operation fills: the script's list object itself (nil: a list nobody sees).
template <>
struct TArg<QStringList&> {
  struct Store {
    IntfPtr<IStringListData> Holder;
    QStringList Scratch;
  };
  static Store Read(const QVariant& V, int I, const TfsMethodHelper& H) {
    return {IntfPtr<IStringListData>::adopt(
                static_cast<IStringListData*>(QueryArgument(V, IStringListData::IID, I, H))),
            {}};
  }
  static QStringList& Pass(Store& S) { return S.Holder ? S.Holder->List() : S.Scratch; }
  static void WriteBack(TfsMethodHelper&, int, const Store&) {}
};
// var arguments: read on entry, written back after the call.
template <>
struct TArg<qint64&> : TArg<qint64> {
  static void WriteBack(TfsMethodHelper& H, int I, const qint64& S) { H.SetParam(I, QVariant(qlonglong(S))); }
};
template <>
struct TArg<int&> : TArg<int> {
  static void WriteBack(TfsMethodHelper& H, int I, const int& S) { H.SetParam(I, QVariant(qlonglong(S))); }
};
template <>
struct TArg<double&> : TArg<double> {
  static void WriteBack(TfsMethodHelper& H, int I, const double& S) { H.SetParam(I, QVariant(S)); }
};
template <class X>
struct TArg<IntfPtr<X>&> {
  using Store = IntfPtr<X>;
  static Store Read(const QVariant& V, int I, const TfsMethodHelper& H) { return TArg<X*>::Read(V, I, H); }
  static Store& Pass(Store& S) { return S; }
  static void WriteBack(TfsMethodHelper& H, int I, const Store& S) { H.SetParam(I, IntfToVar(S.get())); }
};

// ---- results, by C++ result type

template <class R, class = void>
struct TResult;

template <class R>
struct TResult<R, std::enable_if_t<std::is_integral_v<R> && !std::is_same_v<R, bool>>> {
  static QVariant To(R AValue, void*) { return QVariant(qlonglong(AValue)); }
};
template <>
struct TResult<bool> {
  static QVariant To(bool AValue, void*) { return QVariant(AValue); }
};
template <>
struct TResult<double> {
  static QVariant To(double AValue, void*) { return QVariant(AValue); }
};
template <>
struct TResult<QString> {
  static QVariant To(const QString& AValue, void*) { return QVariant(AValue); }
};
template <>
struct TResult<QVariant> {
  static QVariant To(const QVariant& AValue, void*) { return AValue; }
};
template <class E>
struct TResult<E, std::enable_if_t<std::is_enum_v<E>>> {
  static QVariant To(E AValue, void*) { return QVariant(qlonglong(AValue)); }
};
template <class E>
struct TResult<TEnumSet<E>> {
  static QVariant To(TEnumSet<E> AValue, void*) { return QVariant(qlonglong(AValue.Mask())); }
};
template <>
struct TResult<TNWMPluginModeSet> {
  static QVariant To(const TNWMPluginModeSet& AValue, void*) { return QVariant(qlonglong(AValue.Bits())); }
};
template <class X>
struct TResult<IntfPtr<X>> {
  static QVariant To(const IntfPtr<X>& AValue, void*) {
    if constexpr (std::is_same_v<X, IPersonStructure>)
      return PersonStructureToVar(AValue.get());
    else
      return IntfToVar(AValue.get());
  }
};
template <class X>
struct TResult<X*, std::enable_if_t<std::is_base_of_v<IInterface, X>>> {
  static QVariant To(X* AValue, void*) { return IntfToVar(AValue); }
};
// A record set the instance owns: valid as long as the instance says.
template <>
struct TResult<TQVCustomRecordSet*> {
  static QVariant To(TQVCustomRecordSet* AValue, void* AInstance) { return DataRecordToVar(AValue, LifeOf(AInstance)); }
};
template <>
struct TResult<QStringList> {
  static QVariant To(const QStringList& AValue, void*) { return IntfToVar(NewInterfaced<TStringListData>(AValue)); }
};
template <>
struct TResult<TSortedIntegerList> {
  static QVariant To(const TSortedIntegerList& AValue, void*) {
    return IntfToVar(NewInterfaced<TIntegerListData>(AValue));
  }
};

template <class C, class R, class... P, std::size_t... I>
QVariant CallOperation(R (C::*AOperation)(P...), void* AInstance, const QString& AClassName, TfsMethodHelper& H,
                       std::index_sequence<I...>) {
  if (H.Count() != int(sizeof...(P)))
    throw Exception(QStringLiteral("%1: declared with %2 arguments, the operation takes %3")
                        .arg(H.DeclText())
                        .arg(H.Count())
                        .arg(sizeof...(P)));
  IntfPtr<C> self = IntfPtr<C>::adopt(static_cast<C*>(QueryInstance(AInstance, C::IID, AClassName, H)));
  // a braced list reads the arguments left to right
  std::tuple<typename TArg<P>::Store...> args{TArg<P>::Read(H.Param(int(I)), int(I), H)...};
  if constexpr (std::is_void_v<R>) {
    (self.get()->*AOperation)(TArg<P>::Pass(std::get<I>(args))...);
    (TArg<P>::WriteBack(H, int(I), std::get<I>(args)), ...);
    return QVariant(0);
  } else {
    R result = (self.get()->*AOperation)(TArg<P>::Pass(std::get<I>(args))...);
    (TArg<P>::WriteBack(H, int(I), std::get<I>(args)), ...);
    return TResult<std::decay_t<R>>::To(result, AInstance);
  }
}

template <class C, class R, class... P>
QVariant CallOperation(R (C::*AOperation)(P...), void* AInstance, const QString& AClassName, TfsMethodHelper& H) {
  return CallOperation(AOperation, AInstance, AClassName, H, std::index_sequence_for<P...>{});
}

template <auto AOperation>
QVariant Invoke(void* AInstance, const QString& AClassName, TfsMethodHelper& ACaller) {
  return CallOperation(AOperation, AInstance, AClassName, ACaller);
}

} // namespace ScriptDispatch
