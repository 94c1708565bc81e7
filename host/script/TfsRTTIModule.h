#pragma once
// The module list: script modules that every new engine instantiates, in list order. A module is a class
// whose constructor receives the engine and adds its enumerations, classes, methods and functions to it.
// Libraries add their modules when they load and remove them when they unload; removing a module makes
// every engine drop its handlers (a later use is a script error), so no call reaches an unloaded library.

#include <QString>
#include <functional>
#include <memory>

class TfsScript;

class TfsRTTIModule {
public:
    explicit TfsRTTIModule(TfsScript* AScript) : FScript(AScript) {}
    virtual ~TfsRTTIModule() = default;
    TfsScript* Script() const { return FScript; }

private:
    TfsScript* FScript;
};

using TfsRTTIModuleFactory = std::function<std::unique_ptr<TfsRTTIModule>(TfsScript*)>;
using TfsRTTIModuleId = quint64;

class TfsRTTIModules {
public:
    // Appends a module; the name (its class name) appears in registration errors.
    TfsRTTIModuleId Add(const QString& className, TfsRTTIModuleFactory factory);
    template <class T>
    TfsRTTIModuleId Add(const QString& className)
    {
        return Add(className, [](TfsScript* s) { return std::make_unique<T>(s); });
    }
    // Withdraws a module from the list and from every engine; waits for running calls into it to end.
    void Remove(TfsRTTIModuleId id);
    int Count() const;
    QStringList Names() const;
};

TfsRTTIModules& fsRTTIModules();
