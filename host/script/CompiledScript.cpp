/*
 * Compiles the stored text once, on first use, and caches its error text, function names and
 * signatures; the engine that did the first compile becomes the first idle one. Borrow hands out
 * an idle engine or compiles a fresh one, and the Lease's destructor returns it through GiveBack,
 * so the idle list only grows. Every public query runs CompileFirst before reading the cached
 * fields.
 */
#include "host/script/CompiledScript.h"

namespace fs {

std::unique_ptr<TfsScript> CompiledScript::NewEngine() const
{
    auto engine = std::make_unique<TfsScript>();
    engine->Lines = text_.split('\n');
    engine->Compile();
    return engine;
}

void CompiledScript::CompileFirst()
{
    // call_once makes concurrent first callers wait until this body has finished, so error_,
    // functions_ and signatures_ are written once and afterwards only read without the mutex.
    std::call_once(compiled_, [this] {
        std::unique_ptr<TfsScript> engine = NewEngine();
        // A failed compile keeps no engine, and error_ stays non-empty for Compiles and Error.
        if (!engine->Compiled()) {
            error_ = engine->ErrorPos() + ": " + engine->ErrorMsg();
            return;
        }
        functions_ = engine->FunctionNames();
        for (const QString& f : functions_)
            signatures_.insert(f.toUpper(), engine->FunctionSignature(f));
        GiveBack(std::move(engine));
    });
}

bool CompiledScript::Compiles()
{
    CompileFirst();
    return error_.isEmpty();
}

QString CompiledScript::Error()
{
    CompileFirst();
    return error_;
}

QStringList CompiledScript::Signature(const QString& function)
{
    CompileFirst();
    return signatures_.value(function.toUpper());
}

QStringList CompiledScript::FunctionNames()
{
    CompileFirst();
    return functions_;
}

CompiledScript::Lease CompiledScript::Borrow()
{
    CompileFirst();
    {
        std::lock_guard lock(lock_);
        if (!idle_.empty()) {
            std::unique_ptr<TfsScript> engine = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(engine));
        }
    }
    return Lease(*this, NewEngine());  // every engine of the text is busy
}

void CompiledScript::GiveBack(std::unique_ptr<TfsScript> engine)
{
    std::lock_guard lock(lock_);
    idle_.push_back(std::move(engine));
}

} // namespace fs
