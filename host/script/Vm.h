#pragma once
// The VM loop: runs one activation of an engine's compiled program. Script-to-script calls stay inside the
// loop (no C++ recursion), so recursion depth is bounded by the frame limit, not the thread's stack.

#include "host/script/Engine.h"

namespace fs {

struct Frame {
    const Proto* proto;
    const Instr* pc;  // where the caller resumes (saved when calling)
    Value* base;
    int upFrame;      // frame of the lexically enclosing routine; -1 for the globals
    int handlerBase;
};

struct Handler {
    int frame;
    const Instr* target;
    int slot;
    bool isFinally;
};

// A deep copy of an array value (other values as they are); count grows by the elements copied.
Value CopyArray(const Value& v, qint64& count, int depth = 0);

class Vm {
public:
    Vm(Engine& e, Value* globals);
    ~Vm();
    // Runs proto with its arguments already in place at base[1..]; the result ends in base[0].
    void Run(const Proto* proto, Value* base);
    static Value* StackTop();
    static Value* StackLimit();

private:
    Engine& E;
    Value* G;
    std::vector<Frame> frames_;
    std::vector<Handler> handlers_;
    Value* highWater_ = nullptr;
    qint64 slice_ = 0;
    qint64 sliceSize_ = 0;

    void Loop();
    void Checkpoint();
    [[noreturn]] void Throw(const Instr* at, const QString& message);
    bool Catch(const Instr*& pc, Value*& R, const Value*& K, const Instr* at);
    void PushFrame(const Proto* callee, Value* nb, const Instr* ret);
    void ClearFrame(const Frame& f);
    bool Unwind(const Instr*& pc, Value*& R, const Value*& K, int targetDepth, const Instr* target);
    void CallHost(const MethodInfo* m, Value* base, int nargs, bool withObject, const Instr* at);
    void CallLate(Value* base, const QString& name, int nargs, const Instr* at);
    static void CheckReceiver(const ObjRef* obj, const ClassInfo* owner, const QString& member, const char* use);
    void GetProp(Value& dst, const Value& obj, const PropInfo* p, const Instr* at);
    void SetProp(const Value& src, const Value& obj, const PropInfo* p, const Instr* at);
    void BindEvent(int protoIndex, const Value& obj, const EventInfo* ev, const Instr* at);
    void ReadHost(Value& dst, HostVar* hv, const Instr* at);
    void WriteHost(const Value& src, HostVar* hv, const Instr* at);
    Value MakeException(std::exception_ptr ex);
    QString Position(const Instr* at) const;
    int LineCol(const Instr* at, int& col) const;
};

} // namespace fs
