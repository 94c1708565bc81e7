#pragma once
// One stored script text, compiled once on first use. Its engines are lent out one call at a time, so
// several threads (or a call entering the text again) each get an engine of their own; a new engine is
// compiled only when every existing one is busy.

#include "host/script/TfsScript.h"

#include <QHash>
#include <mutex>
#include <vector>

namespace fs {

class CompiledScript {
public:
    CompiledScript(QString name, QString text) : name_(std::move(name)), text_(std::move(text)) {}
    const QString& Name() const { return name_; }
    const QString& Text() const { return text_; }

    bool Compiles();
    QString Error();  // "line:column: message" when it does not compile
    // Parameter type names, then the result type name; empty when there is no such routine.
    QStringList Signature(const QString& function);
    QStringList FunctionNames();

    // An engine for one call; goes back to the idle ones when the lease ends.
    class Lease {
    public:
        Lease(CompiledScript& owner, std::unique_ptr<TfsScript> engine) : owner_(owner), engine_(std::move(engine)) {}
        ~Lease() { owner_.GiveBack(std::move(engine_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        TfsScript* operator->() const { return engine_.get(); }

    private:
        CompiledScript& owner_;
        std::unique_ptr<TfsScript> engine_;
    };
    Lease Borrow();

private:
    void CompileFirst();
    std::unique_ptr<TfsScript> NewEngine() const;
    void GiveBack(std::unique_ptr<TfsScript> engine);

    const QString name_;
    const QString text_;
    std::once_flag compiled_;
    QString error_;
    QStringList functions_;
    QHash<QString, QStringList> signatures_;  // by upper-case name
    std::mutex lock_;
    std::vector<std::unique_ptr<TfsScript>> idle_;
};

} // namespace fs
