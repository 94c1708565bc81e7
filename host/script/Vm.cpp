/*
 * Runs compiled routines as a register machine over a per-thread value stack. Run sets up the
 * entry frame and enters Loop, which dispatches instructions on a window R of stack slots, the
 * routine's constants K and the globals G. A call pushes a Frame whose slots start inside the
 * caller's window, so arguments the caller placed there become the callee's parameters and the
 * result comes back in the callee's slot 0. Try handlers sit in one list across frames; an
 * exception thrown by any instruction reaches Catch, which either jumps to the innermost handler
 * with an exception object or clears the frames and rethrows. Host members are called through
 * QVariant under their module's shared lock, and STEP charges executed work in slices that
 * Checkpoint checks against the budget and the termination flag.
 */
#include "host/script/Vm.h"

#include "host/script/GlobalVarSource.h"

#include "host/rtl/Exceptions.h"
#include "host/script/Compiler.h"
#include "host/script/Conversions.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <shared_mutex>

namespace fs {
namespace {

// The extended-precision instructions read and write a Value's first 10 bytes as a long double
// (fldt/fstpt), which only matches when long double is x87's 80-bit format with a 64-bit mantissa.
static_assert(std::numeric_limits<long double>::digits == 64, "extended precision is x87's 64-bit mantissa");

// 10^n in extended precision as the run-time's IntPower: 10 or 1/10 raised by squaring
long double PowerOfTen(int n)
{
    // Squaring b while halving m multiplies in only the bits of |n|. Example n = -3: b = 0.1 and m
    // = 3; bit 1 gives r = 0.1, b becomes 0.01; bit 2 gives r = 0.001. n = 0 skips the loop and
    // returns 1.
    long double r = 1, b = n < 0 ? 1 / 10.0L : 10;
    for (unsigned m = unsigned(n < 0 ? -n : n); m; m >>= 1, b *= b)
        if (m & 1)
            r *= b;
    return r;
}

// Rounds half to even in the current rounding mode and faults with the routine's name when the
// result does not fit a qint64.
qint64 RoundedInt(long double v, const char* fn)
{
    v = nearbyintl(v);
    // Written as a negated range test so that a NaN, which fails both comparisons, faults as well
    // instead of reaching the cast.
    if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L))
        Fault(QString("%1: %2 is out of range").arg(fn).arg(double(v)));
    return qint64(v);
}

// RoundTo and SimpleRoundTo as the dialect's run-time computes them for a Single, a Double and an
// Extended: RoundTo rounds the quotient by the power of ten (held in the value's type) half to even and
// multiplies back; SimpleRoundTo moves by 0.5 away from zero in the value's type, truncates and divides in
// extended precision.
void RoundFunction(Value& dst, const Value* args, int fn)
{
    // The digit count is clamped to -37..37, so the power of ten stays inside every precision's
    // range; in RoundTo a digit count d means a unit of 10^d.
    const int digits = int(std::clamp<qint64>(args[1].i, -37, 37));
    switch (fn) {
    // Example RoundTo(1250, 2) as a Single: rv = 100, 1250 / 100 = 12.5, which rounds half to even
    // to 12, and 12 * 100 gives 1200.
    case XF_ROUNDTO_S: {
        const float v = float(args[0].d), rv = float(PowerOfTen(digits));
        // Each intermediate is narrowed to float so the quotient and the product are computed in
        // Single precision like the run-time's.
        dst.SetFloat(float(float(RoundedInt(v / rv, "RoundTo")) * rv));
        break;
    }
    case XF_ROUNDTO_D: {
        const double v = args[0].d, rv = double(PowerOfTen(digits));
        dst.SetFloat(double(RoundedInt(v / rv, "RoundTo")) * rv);
        break;
    }
    case XF_ROUNDTO_X: {
        const long double v = args[0].X(), rv = PowerOfTen(digits);
        dst.SetExt((long double)RoundedInt(v / rv, "RoundTo") * rv);
        break;
    }
    // SimpleRoundTo uses the negated digit count as a multiplier. Example SimpleRoundTo(2.25, -1):
    // rv = 10, 22.5 + 0.5 = 23, truncated to 23 and divided to 2.3; for -2.25 the value moves to
    // -23 and gives -2.3.
    case XF_SIMPLEROUNDTO_S: {
        const float v = float(args[0].d), rv = float(PowerOfTen(-digits));
        const float t = v < 0 ? float(v * rv) - 0.5f : float(v * rv) + 0.5f;
        // The division happens in extended precision and is only narrowed to the value's type
        // afterwards.
        dst.SetFloat(float(truncl(t) / (long double)rv));
        break;
    }
    case XF_SIMPLEROUNDTO_D: {
        const double v = args[0].d, rv = double(PowerOfTen(-digits));
        const double t = v < 0 ? v * rv - 0.5 : v * rv + 0.5;
        dst.SetFloat(double(truncl(t) / (long double)rv));
        break;
    }
    case XF_SIMPLEROUNDTO_X: {
        const long double v = args[0].X(), rv = PowerOfTen(-digits);
        const long double t = v < 0 ? v * rv - 0.5L : v * rv + 0.5L;
        dst.SetExt(truncl(t) / rv);
        break;
    }
    }
}

// the x87 instructions the dialect's run-time computes Sin and Cos with
long double X87Sin(long double x)
{
    long double r;
    // fsin and fcos on the x87 stack top; the constraints tie the input and the output to st(0).
    asm("fsin" : "=t"(r) : "0"(x));
    return r;
}
long double X87Cos(long double x)
{
    long double r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
}

// Power as the run-time computes it: an integral exponent by squaring (a negative one on 1/base), else
// Exp(exponent * Ln(base))
long double ExtPower(long double base, long double exponent)
{
    // An integral exponent that fits 32 bits takes the squaring path whatever the base. Example
    // Power(2, -3): b = 0.5, m = 3, r = 0.5 then 0.5 * 0.25 = 0.125.
    if (exponent == truncl(exponent) && fabsl(exponent) <= 2147483647.0L) {
        const qint64 n = qint64(exponent);
        long double r = 1, b = n < 0 ? 1 / base : base;
        for (quint64 m = quint64(n < 0 ? -n : n); m; m >>= 1, b *= b)
            if (m & 1)
                r *= b;
        return r;
    }
    // Only a non-integral exponent gets here: a zero base with a positive exponent gives 0, any
    // other base at or below zero faults, since its logarithm is undefined.
    if (base == 0 && exponent > 0)
        return 0;
    if (base <= 0)
        Fault("Invalid floating point operation", "EInvalidOp");
    // Power(-8, 1/3) therefore faults, while Power(-8, 3) is -512 from the squaring path.
    return expl(exponent * logl(base));
}

// Int, Frac, Abs, Round and Trunc of an extended-precision value (Round ties to even, as the run-time's)
void ExtFunction(Value& dst, long double x, int fn)
{
    // The result is stored as an extended value, except Round and Trunc, which store a 64-bit
    // integer.
    switch (fn) {
    case XF_LN:
        if (x <= 0)
            Fault("Invalid floating point operation");
        dst.SetExt(logl(x));
        break;
    case XF_EXP: dst.SetExt(expl(x)); break;
    case XF_SIN: dst.SetExt(X87Sin(x)); break;
    case XF_COS: dst.SetExt(X87Cos(x)); break;
    case XF_ARCTAN: dst.SetExt(atanl(x)); break;
    case XF_SQRT:
        if (x < 0)
            Fault("Invalid floating point operation", "EInvalidOp");
        dst.SetExt(sqrtl(x));
        break;
    case XF_INT: dst.SetExt(truncl(x)); break;
    case XF_FRAC: dst.SetExt(x - truncl(x)); break;
    case XF_ABS: dst.SetExt(fabsl(x)); break;
    case XF_ROUND: case XF_TRUNC: {
        // nearbyintl rounds half to even in the default rounding mode: Round(2.5) is 2 and
        // Round(3.5) is 4; Trunc(-2.7) is -2.
        long double v = fn == XF_ROUND ? nearbyintl(x) : truncl(x);
        // The same negated range test as RoundedInt: a NaN or a value outside the qint64 range
        // faults, naming the requested function and the original argument.
        if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L))
            Fault(QString("%1: %2 is out of range").arg(fn == XF_ROUND ? "Round" : "Trunc").arg(double(x)));
        dst.SetInt(qint64(v));
        break;
    }
    }
}

// 2^20 slots of 16 bytes each: 16 MiB of address space for each thread that runs a script.
constexpr size_t kStackValues = size_t(1) << 20;
// A bound on nested calls, checked in PushFrame independently of how many stack slots the frames
// use.
constexpr size_t kMaxFrames = 10000;
// The number of counted steps between two Checkpoint calls when no smaller budget remainder
// applies.
constexpr qint64 kSlice = 1000;

// One value stack per thread, shared by every engine that runs on it, so that a handler entering another
// engine (or the same one) continues above the caller's frame. The memory comes zeroed from calloc, and an
// all-zero Value is Empty, so slots need no construction; pages are only committed when touched.
struct ThreadStack {
    // data is the calloc block, top the first slot not used by any running activation, limit one
    // past the block's end.
    Value* data = nullptr;
    Value* top = nullptr;
    Value* limit = nullptr;
    ~ThreadStack() { std::free(data); }
};
// thread_local: each thread gets its own stack, and its destructor frees the block when the thread
// ends.
thread_local ThreadStack tls;

// Allocates the stack lazily on the thread's first use; every later call returns at once.
void EnsureStack()
{
    if (tls.data)
        return;
    tls.data = static_cast<Value*>(std::calloc(kStackValues, sizeof(Value)));
    if (!tls.data)
        Fault("Out of memory for the script stack");
    tls.top = tls.data;
    tls.limit = tls.data + kStackValues;
}

// A Variant or object value converted to an object of class cls (nullptr: any). An object whose class is
// known must be of cls or a descendant; a downcast is accepted only for an object held through an interface,
// whose handlers ask it for their interface; an object of no known class only as such an interface either.
Value ToObject(const Value& v, const ClassInfo* cls, const TFormatSettings& fmt)
{
    // Convert turns a Variant into an object or nil first; a nil result, or a request for any
    // class (cls null), is returned as converted.
    Value obj = Convert(v, Type::Of(TK::Object), fmt);
    ObjRef* ref = obj.AsObj();
    if (!ref || !cls || (ref->cls && ref->cls->InheritsFrom(cls)))
        return obj;
    // The downcast wraps the interface in a new ObjRef typed with the requested class, whose
    // instance is the interface pointer itself; the original value is left unchanged.
    if (ref->intf && (!ref->cls || cls->InheritsFrom(ref->cls)))
        return Value::Object(new ObjRef(ref->intf, cls, ref->intf));
    Fault(QString("Invalid class typecast: %1 is not a %2")
              .arg(ref->cls ? "an object of class " + ref->cls->name : QString("an object of no known class"), cls->name),
          "EInvalidCast");
}

// Integer arithmetic is done in quint64, where overflow wraps by definition, and cast back:
// MaxInt64 + 1 gives MinInt64 rather than undefined behaviour.
qint64 Wrap(quint64 v) { return qint64(v); }

// dst := a reference to v; a var parameter passed on (passOn) hands on the reference it holds
void MakeRef(Value& dst, Value& v, int passOn)
{
    // Without passOn, a slot holding a var parameter's reference would get a reference to that
    // slot rather than to the caller's variable.
    if (passOn && (v.tag == VT::Ref || v.tag == VT::ERef || v.tag == VT::SRef)) {
        dst = v;
        return;
    }
    // Releases whatever the destination held before its bits are reused for the raw address.
    dst.Clear();
    dst.tag = VT::Ref;
    // A Ref is the bare address of a slot of the thread's stack or of a global, with no count: it
    // stays valid only while that slot's frame or the globals live.
    dst.i = reinterpret_cast<qint64>(&v);
}

} // namespace

// Deep copy of an array: nested arrays are copied too, each other element is shared through its
// count. count grows by every element copied at every level: a 2-element array of two 3-element
// arrays adds 2 + 3 + 3 = 8.
Value CopyArray(const Value& v, qint64& count, int depth)
{
    auto* src = v.AsArr();
    if (!src)
        return v;
    // Bounding the depth also bounds the recursion of this function on the native stack.
    if (depth >= kMaxValueNesting)
        Fault(QString("Arrays nested more than %1 deep").arg(kMaxValueNesting));
    const qint64 n = qint64(src->items.size());
    // The memory limit is checked before allocating; the charge of 32 + 16 bytes per element is
    // booked on the new array once it is owned by copy.
    CheckMemory(n * qint64(sizeof(Value)));
    auto* arr = new ArrObj;
    // Wrapping arr in a Value right away means a fault during the element loop frees the partial
    // copy.
    Value copy = Value::Array(arr);
    ChargeMemory(arr, 32 + n * qint64(sizeof(Value)));
    arr->low = src->low;
    arr->items.reserve(size_t(n));
    count += n;
    for (const Value& item : src->items)
        arr->items.push_back(item.tag == VT::Arr ? CopyArray(item, count, depth + 1) : item);
    return copy;
}

// Both accessors make sure the thread's stack exists before exposing its pointers.
Value* Vm::StackTop()
{
    EnsureStack();
    return tls.top;
}

Value* Vm::StackLimit()
{
    EnsureStack();
    return tls.limit;
}

// E is the engine whose tables (protos, method, property and event references, budget) the
// instructions index; G is its global slot array.
Vm::Vm(Engine& e, Value* globals) : E(e), G(globals)
{
    frames_.reserve(64);
}

Vm::~Vm() = default;

// Runs proto with its frame at base; the caller has already stored the parameters in
// base[1..nparams]. Returns normally or rethrows with the thread's stack top restored.
void Vm::Run(const Proto* proto, Value* base)
{
    Value* savedTop = tls.top;
    // The first slice is cut to what the budget still allows: budget 2500 with 2000 used gives
    // 500; an exhausted budget still gives 1, so Checkpoint stops the run at the first STEP.
    slice_ = kSlice;
    if (E.stepBudget > 0)
        slice_ = std::max<qint64>(1, std::min(kSlice, E.stepBudget - E.stepsUsed));
    sliceSize_ = slice_;
    // highWater_ is the end of the deepest frame so far; host calls raise the thread's top to it
    // so a re-entered engine starts above every live slot.
    highWater_ = base + proto->nslots;
    if (highWater_ >= tls.limit)
        Fault("Stack overflow");
    // Slot 0 receives the result and starts empty; parameter slots are left as the caller wrote
    // them.
    base[0].Clear();
    qint64 copied = 0;  // at the entry: counted by the memory limit, not the budget
    // Locals start from the routine's initial values; array initials are deep copied so that no
    // activation modifies the shared template.
    for (size_t s = size_t(proto->nparams) + 1; s < proto->init.size(); ++s)
        base[s] = proto->init[s].tag == VT::Arr ? CopyArray(proto->init[s], copied) : proto->init[s];
    // The entry frame has no return address, no lexical parent (-1) and handler base 0.
    frames_.push_back({proto, nullptr, base, -1, 0});
    tls.top = highWater_;
    // The cleanup releases the locals and temporaries up to the deepest frame reached, leaving
    // parameters and the result for the caller.
    auto cleanup = [&]() {
        for (Value* v = base + 1 + proto->nparams; v < highWater_; ++v)
            v->Clear();
        tls.top = savedTop;
    };
    try {
        Loop();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

// Pushes a frame for P at nb, which lies inside the caller's window so the caller's argument
// registers become P's parameters; ret is where the caller resumes.
void Vm::PushFrame(const Proto* P, Value* nb, const Instr* ret)
{
    if (frames_.size() >= kMaxFrames)
        Fault("Stack overflow: too many nested calls (endless recursion?)");
    Value* end = nb + P->nslots;
    if (end >= tls.limit)
        Fault("Stack overflow");
    // upFrame links a nested routine's frame to the frame of its enclosing routine, for up-level
    // access by OP_GETUP, OP_SETUP and OP_MKREFU. Top-level routines (level 1 or less) have none.
    int up = -1;
    if (P->level > 1) {
        int fi = int(frames_.size()) - 1;
        // hops = caller level - callee level + 1. A level-2 caller calling its own level-3 routine
        // takes 0 hops, so the caller is the parent; calling a level-2 sibling takes 1 hop to the
        // shared parent; a level-3 caller calling a level-2 routine takes 2.
        for (int hops = frames_[fi].proto->level - P->level + 1; hops > 0 && fi >= 0; --hops)
            fi = frames_[fi].upFrame;
        up = fi;
    }
    // The return address is saved in the caller's frame before push_back, which can reallocate
    // frames_.
    frames_.back().pc = ret;
    nb[0].Clear();
    qint64 copied = 0;
    // Unlike Run, a null array initial is copied as is, and the elements copied are charged to the
    // work budget below.
    for (size_t s = size_t(P->nparams) + 1; s < P->init.size(); ++s)
        nb[s] = P->init[s].tag == VT::Arr && P->init[s].o ? CopyArray(P->init[s], copied) : P->init[s];
    // handlerBase records how many handlers were live at entry; Unwind only pops handlers above
    // it.
    frames_.push_back({P, nullptr, nb, up, int(handlers_.size())});
    if (end > highWater_)
        highWater_ = end;
    E.ChargeWork(copied);
}

// Locals and temporaries go when a routine returns, so interfaces they hold are released at once;
// var parameters stay for the caller to copy back (a host variable passed by value and result).
void Vm::ClearFrame(const Frame& f)
{
    const Proto* P = f.proto;
    // Slot 0, the result, stays for the caller to read.
    for (int s = 1; s < P->nslots; ++s)
        if (s > P->nparams || !P->params[s - 1].pub.IsVar || f.base[s].tag == VT::SRef)
            f.base[s].Clear();  // a character's reference unpins its string
}

// Called by STEP when the slice runs out: a termination request or an exhausted budget stops the
// run, otherwise a new slice starts.
void Vm::Checkpoint()
{
    if (E.terminated.load(std::memory_order_relaxed))
        E.StopFault();
    // The whole slice is charged at each checkpoint, so stepsUsed advances in slices of at most
    // kSlice.
    E.stepsUsed += sliceSize_;
    if (E.stepBudget > 0 && E.stepsUsed >= E.stepBudget)
        E.StopFault();
    slice_ = kSlice;
    if (E.stepBudget > 0)
        slice_ = std::max<qint64>(1, std::min(kSlice, E.stepBudget - E.stepsUsed));
    sliceSize_ = slice_;
}

// Maps an instruction address to its source line and column; the address may belong to an outer
// frame's code, so the frames are searched from the innermost outwards for the code array that
// contains it.
int Vm::LineCol(const Instr* at, int& col) const
{
    const Proto* P = frames_.back().proto;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
        if (at >= it->proto->code.data() && at < it->proto->code.data() + it->proto->code.size()) {
            P = it->proto;
            break;
        }
    auto idx = at - P->code.data();
    if (idx < 0 || size_t(idx) >= P->lines.size()) {
        col = 0;
        return 0;
    }
    quint32 packed = quint32(P->lines[size_t(idx)]);
    col = int(packed & 0xFFF);
    return int(packed >> 12);
}

QString Vm::Position(const Instr* at) const
{
    int col = 0;
    int line = LineCol(at, col);
    return QString("%1:%2").arg(line).arg(col);
}

void Vm::Throw(const Instr* at, const QString& message)
{
    int col = 0;
    int line = LineCol(at, col);
    throw EfsScriptError(message, line, col);
}

// Builds the script-visible exception object for an exception in flight: its message and class
// come from the exception's type, and the C++ exception itself is kept so that raise and finally
// can rethrow it.
Value Vm::MakeException(std::exception_ptr ex)
{
    auto* obj = new ObjRef(nullptr, E.exceptionClass, nullptr);
    // The object serves as its own instance, so property handlers of the exception class get a
    // non-null pointer.
    obj->instance = obj;
    obj->hostException = ex;
    try {
        std::rethrow_exception(ex);
    } catch (const Exception& e) {
        obj->message = e.Message();
        obj->className = e.ClassName();
    } catch (const std::exception& e) {
        obj->message = QString::fromUtf8(e.what());
        obj->className = "Exception";
    } catch (...) {
        obj->message = "Unknown exception";
        obj->className = "Exception";
    }
    return Value::Object(obj);
}

// Turns the exception in flight into a jump to the innermost handler of this activation; false when
// there is none and it must leave the activation.
bool Vm::Catch(const Instr*& pc, Value*& R, const Value*& K, const Instr* at)
{
    // The captured pointer is replaced below when the exception is converted into an
    // EfsScriptError with a position.
    std::exception_ptr ex = std::current_exception();
    bool fatal = false;  // leaves the activation past every handler
    // Rethrowing inside try sorts the exception in flight by type; the catch clauses record the
    // error message and position on the engine.
    try {
        throw;
    } catch (const ScriptFault& f) {
        int col = 0;
        int line = LineCol(at, col);
        EfsScriptError err(f.message, line, col);
        if (!f.className.isEmpty())
            err.SetScriptClass(f.className);
        if (f.fatal)
            err.SetFatal();
        fatal = f.fatal;
        ex = std::make_exception_ptr(err);
        E.errorMsg = f.message;
        E.errorPos = QString("%1:%2").arg(line).arg(col);
    } catch (const EfsScriptError& e) {
        // An EfsScriptError raised deeper, for instance by OP_RAISE or a nested engine, keeps the
        // position recorded first.
        fatal = e.Fatal();
        if (E.errorPos.isEmpty()) {
            E.errorMsg = e.Message();
            E.errorPos = e.ErrorPos();
        }
    } catch (const std::bad_alloc&) {
        int col = 0;
        int line = LineCol(at, col);
        EfsScriptError err("Out of memory", line, col);
        err.SetFatal();
        fatal = true;
        ex = std::make_exception_ptr(err);
        E.errorMsg = err.Message();
        E.errorPos = err.ErrorPos();
    } catch (...) {
        if (E.errorPos.isEmpty())
            E.errorPos = Position(at);
    }
    // Dropping every handler makes a fatal error leave the activation even from inside a try
    // block.
    if (fatal)
        handlers_.clear();
    if (handlers_.empty()) {
        // leaving this activation: release what its frames hold
        while (frames_.size() > 1) {
            ClearFrame(frames_.back());
            frames_.pop_back();
        }
        std::rethrow_exception(ex);
    }
    Handler h = handlers_.back();
    handlers_.pop_back();
    // Frames above the handler's own frame are cleared and popped so the handler runs in the
    // routine that declared the try.
    while (int(frames_.size()) - 1 > h.frame) {
        ClearFrame(frames_.back());
        frames_.pop_back();
    }
    const Frame& f = frames_.back();
    R = f.base;
    K = f.proto->k.data();
    pc = h.target;
    // The handler's slot receives the exception object: an except block reads it, a finally block
    // passes it to OP_ENDFIN for rethrowing.
    R[h.slot] = MakeException(ex);
    // The exception is now handled, so the recorded error no longer describes the run's outcome.
    E.errorMsg.clear();
    E.errorPos.clear();
    return true;
}

// Leaves try blocks down to targetDepth handlers of the current frame on the way to target.
// Returns true when target was reached directly, false when a finally block must run first.
bool Vm::Unwind(const Instr*& pc, Value*& R, const Value*& K, int targetDepth, const Instr* target)
{
    const Frame& f = frames_.back();
    while (int(handlers_.size()) - f.handlerBase > targetDepth) {
        Handler h = handlers_.back();
        handlers_.pop_back();
        if (h.isFinally) {
            qint64 offset = target - f.proto->code.data();
            // The pending jump is packed as (targetDepth << 32) | code offset: depth 1 and offset
            // 40 give 4294967336. OP_ENDFIN unpacks it and resumes the unwinding, so nested
            // finally blocks run one after another.
            R[h.slot] = Value::Int((qint64(targetDepth) << 32) | offset);
            pc = h.target;
            return false;
        }
    }
    (void)K;
    pc = target;
    return true;
}

// Calls a host method with the arguments in base[1..nargs] and, for withObject, the receiver in
// base[0]; the result replaces base[0], and var arguments are written back from the helper's list.
void Vm::CallHost(const MethodInfo* m, Value* base, int nargs, bool withObject, const Instr* at)
{
    void* instance = nullptr;
    if (withObject) {
        ObjRef* obj = base[0].AsObj();
        if (!obj)
            Fault(QString("Cannot call '%1' on a nil object").arg(m->name));
        CheckReceiver(obj, m->owner, m->name, "called on");
        instance = obj->instance;
    }
    QVariantList args;
    args.reserve(nargs);
    for (int i = 0; i < nargs; ++i) {
        // an object argument must be of the declared class or a descendant; a plain object of no known
        // class cannot be told, so it is refused (an interface is still asked for its GUID by the handler)
        const Type& declared = m->params[size_t(i)].type;
        if (declared.kind == TK::Object && declared.cls)
            if (ObjRef* arg = base[1 + i].AsObj(); arg && (arg->cls ? !arg->cls->InheritsFrom(declared.cls) : !arg->intf))
                Fault(QString("Argument %1 of '%2' must be a %3, not %4")
                          .arg(i + 1)
                          .arg(m->name, declared.cls->name, arg->cls ? arg->cls->name : QString("an object of no known class")));
        // Arguments cross to the handler as QVariants converted by their declared type.
        args.append(ToVariant(base[1 + i], declared));
    }
    TfsMethodHelper helper(m, args);
    QVariant result;
    // A handler that runs script on this thread then starts above every slot of this activation.
    tls.top = std::max(tls.top, highWater_);
    {
        // Holding the module's shared lock for the whole call means the module cannot be withdrawn
        // while its handler runs; a withdrawn module faults instead of being called.
        std::shared_lock lock(m->life->lock);
        if (!m->life->alive || !m->handler)
            Fault(QString("'%1' is no longer available: its module was unloaded").arg(m->name));
        result = m->handler(instance, m->owner ? m->owner->name : QString(), m->key, helper);
    }
    (void)at;
    // Only var parameters are read back, converted to their declared types, since the handler may
    // have changed their entries.
    for (int i = 0; i < nargs; ++i)
        if (m->params[size_t(i)].pub.IsVar)
            base[1 + i] = FromVariant(args[i], m->params[size_t(i)].type, E.Format());
    if (m->result.kind == TK::Void)
        base[0].Clear();
    else
        base[0] = FromVariant(result, m->result, E.Format());
}

// A method called on a Variant: found by name on the object's class when the script runs.
void Vm::CallLate(Value* base, const QString& name, int nargs, const Instr* at)
{
    // Late binding: the method is looked up on the object's run-time class and its ancestors by
    // name.
    ObjRef* obj = base[0].AsObj();
    if (!obj)
        Fault(QString("Cannot call '%1' on a value that is not an object").arg(name));
    if (obj->cls) {
        if (const MethodInfo* m = obj->cls->Find(&ClassInfo::methods, name)) {
            // Example: a method with 3 parameters of which 1 is required accepts 1 to 3 arguments;
            // with 2, the third slot gets its default.
            if (nargs < m->required || nargs > int(m->params.size()))
                Fault(QString("Wrong number of arguments for '%1'").arg(m->name));
            for (int i = nargs; i < int(m->params.size()); ++i)
                base[1 + i] = m->params[size_t(i)].defVal;
            for (int i = 0; i < nargs; ++i)
                base[1 + i] = Convert(base[1 + i], m->params[size_t(i)].type, E.Format());
            // The full parameter count is passed, defaults included.
            return CallHost(m, base, int(m->params.size()), true, at);
        }
        // A name that is no method may be a readable property used with no arguments.
        if (const PropInfo* p = obj->cls->Find(&ClassInfo::props, name); p && nargs == 0 && p->getter) {
            // The copy keeps the object counted while GetProp writes its result into the same
            // slot.
            Value objv = base[0];
            return GetProp(base[0], objv, p, at);
        }
    }
    Fault(QString("Undeclared identifier: '%1'").arg(name));
}

// The object a method, property or event is used on must be of its class or a descendant; an object of no
// known class only when it is held through an interface (the handler asks it for its interface).
void Vm::CheckReceiver(const ObjRef* obj, const ClassInfo* owner, const QString& member, const char* use)
{
    // A member with no owner class accepts any object.
    if (!owner || (obj->cls ? obj->cls->InheritsFrom(owner) : obj->intf != nullptr))
        return;
    Fault(QString("'%1' %2 an object of %3, not %4")
              .arg(member, use, obj->cls ? "class " + obj->cls->name : QString("no known class"), owner->name));
}

// Reads property p of objv into dst; like CallHost, it raises the stack top and calls the getter
// under its module's shared lock.
void Vm::GetProp(Value& dst, const Value& objv, const PropInfo* p, const Instr* at)
{
    ObjRef* obj = objv.AsObj();
    if (!obj)
        Fault(QString("Cannot read '%1' of a nil object").arg(p->name));
    CheckReceiver(obj, p->owner, p->name, "used on");
    QVariant v;
    tls.top = std::max(tls.top, highWater_);
    {
        std::shared_lock lock(p->life->lock);
        if (!p->life->alive || !p->getter)
            Fault(QString("'%1' is no longer available: its module was unloaded").arg(p->name));
        v = p->getter(obj->instance, p->owner->name, p->key);
    }
    (void)at;
    dst = FromVariant(v, p->type, E.Format());
}

void Vm::SetProp(const Value& src, const Value& objv, const PropInfo* p, const Instr* at)
{
    ObjRef* obj = objv.AsObj();
    if (!obj)
        Fault(QString("Cannot assign '%1' of a nil object").arg(p->name));
    CheckReceiver(obj, p->owner, p->name, "used on");
    QVariant v = ToVariant(src, p->type);
    tls.top = std::max(tls.top, highWater_);
    // The lock lives to the end of the function, so it is held across the setter call.
    std::shared_lock lock(p->life->lock);
    if (!p->life->alive || !p->setter)
        Fault(QString("'%1' is no longer available: its module was unloaded").arg(p->name));
    (void)at;
    p->setter(obj->instance, p->owner->name, p->key, v);
}

void Vm::BindEvent(int protoIndex, const Value& objv, const EventInfo* ev, const Instr* at)
{
    ObjRef* obj = objv.AsObj();
    if (!obj)
        Fault(QString("Cannot assign '%1' of a nil object").arg(ev->name));
    CheckReceiver(obj, ev->owner, ev->name, "used on");
    TfsEventHandler handler;
    // A valid routine index gets a callback that runs that routine in the engine; with 0xFFFF the
    // binder receives an empty handler.
    if (protoIndex != 0xFFFF) {
        std::weak_ptr<Engine*> weak = E.alive;
        quint64 gen = E.generation;
        // The callback holds only a weak pointer and the generation at binding time: once the
        // engine is gone, or its generation differs, the event returns an empty QVariant without
        // running script.
        handler = [weak, protoIndex, gen](const QVariantList& args) -> QVariant {
            auto engine = weak.lock();
            if (!engine || !*engine || (*engine)->generation != gen)
                return {};
            QVariantList a = args;
            return (*engine)->CallProto(protoIndex, a, gen);
        };
    }
    std::shared_lock lock(ev->life->lock);
    if (!ev->life->alive || !ev->binder)
        Fault(QString("'%1' is no longer available: its module was unloaded").arg(ev->name));
    (void)at;
    ev->binder(obj->instance, ev->name, handler);
}

// A host variable is either backed by a global source, read with conversion to its declared type,
// or holds its value in the HostVar itself.
void Vm::ReadHost(Value& dst, HostVar* hv, const Instr* at)
{
    (void)at;
    // A variable withdrawn after compilation faults on every read or write rather than being used.
    if (hv->removed)
        Fault(QString("The variable '%1' no longer exists").arg(hv->name));
    if (hv->global) {
        dst = ReadGlobalSource(*hv->global, hv->type, E.Format());
        return;
    }
    dst = hv->value;
}

void Vm::WriteHost(const Value& src, HostVar* hv, const Instr* at)
{
    (void)at;
    if (hv->removed)
        Fault(QString("The variable '%1' no longer exists").arg(hv->name));
    if (hv->global) {
        WriteGlobalSource(*hv->global, ToVariant(src, hv->type));
        return;
    }
    hv->value = src;
}

// Placed on backward jumps, loop steps and calls, so that every loop and every recursion passes a
// checkpoint.
#define STEP() \
    if (--slice_ <= 0) \
    Checkpoint()

// The dispatch loop: pc, R and K are cached locals, reloaded by calls, returns and Catch whenever
// the frame changes.
void Vm::Loop()
{
    const Frame* f = &frames_.back();
    const Instr* pc = f->proto->code.data();
    Value* R = f->base;
    const Value* K = f->proto->k.data();
    const TFormatSettings& fmt = E.Format();
    for (;;) {
        // The inner loop runs until an exception; the outer loop lets Catch resume dispatch at a
        // handler.
        try {
            for (;;) {
                // pc is advanced before executing, so jump offsets are relative to the next
                // instruction and pc - 1 names the current one.
                const Instr* i = pc++;
                switch (i->op) {
                case OP_MOVE: R[i->a] = R[i->b]; break;
                case OP_LOADK: R[i->a] = K[i->b]; break;
                case OP_GETG: R[i->a] = G[i->b]; break;
                case OP_GETUP: {
                    // c counts upFrame hops from the current frame to the enclosing frame that
                    // owns slot b.
                    int fi = int(frames_.size()) - 1;
                    for (int c = i->c; c > 0; --c)
                        fi = frames_[fi].upFrame;
                    R[i->a] = frames_[fi].base[i->b];
                    break;
                }
                case OP_GETH: ReadHost(R[i->a], E.hostVarRefs[i->b], i); break;
                case OP_ADDI: R[i->a].SetInt(Wrap(quint64(R[i->b].i) + quint64(R[i->c].i))); break;
                case OP_SUBI: R[i->a].SetInt(Wrap(quint64(R[i->b].i) - quint64(R[i->c].i))); break;
                case OP_MULI: R[i->a].SetInt(Wrap(quint64(R[i->b].i) * quint64(R[i->c].i))); break;
                case OP_DIVI: case OP_MODI: {
                    qint64 x = R[i->b].i, y = R[i->c].i;
                    if (y == 0)
                        Fault("Division by zero", "EDivByZero");
                    // x / -1 is computed by wrapping negation because MinInt64 / -1 does not fit a
                    // qint64: it gives MinInt64, and x mod -1 is 0.
                    qint64 r = y == -1 ? (i->op == OP_DIVI ? Wrap(0 - quint64(x)) : 0) : (i->op == OP_DIVI ? x / y : x % y);
                    R[i->a].SetInt(r);
                    break;
                }
                case OP_ANDI: R[i->a].SetInt(R[i->b].i & R[i->c].i); break;
                case OP_ORI: R[i->a].SetInt(R[i->b].i | R[i->c].i); break;
                case OP_XORI: R[i->a].SetInt(R[i->b].i ^ R[i->c].i); break;
                case OP_SHLI: {
                    qint64 s = R[i->c].i;
                    // Shift counts outside 0..63 give 0, where the C++ shift would be undefined;
                    // shr is logical, so -8 shr 1 is 9223372036854775804.
                    R[i->a].SetInt(s < 0 || s >= 64 ? 0 : Wrap(quint64(R[i->b].i) << s));
                    break;
                }
                case OP_SHRI: {
                    qint64 s = R[i->c].i;
                    R[i->a].SetInt(s < 0 || s >= 64 ? 0 : Wrap(quint64(R[i->b].i) >> s));
                    break;
                }
                case OP_ADDIK: R[i->a].SetInt(Wrap(quint64(R[i->b].i) + quint64(K[i->c].i))); break;
                case OP_SUBIK: R[i->a].SetInt(Wrap(quint64(R[i->b].i) - quint64(K[i->c].i))); break;
                case OP_MULIK: R[i->a].SetInt(Wrap(quint64(R[i->b].i) * quint64(K[i->c].i))); break;
                case OP_ADDF: R[i->a].SetFloat(R[i->b].d + R[i->c].d); break;
                case OP_SUBF: R[i->a].SetFloat(R[i->b].d - R[i->c].d); break;
                case OP_MULF: R[i->a].SetFloat(R[i->b].d * R[i->c].d); break;
                case OP_DIVF: {
                    double y = R[i->c].d;
                    if (y == 0)
                        Fault("Division by zero", "EDivByZero");
                    R[i->a].SetFloat(R[i->b].d / y);
                    break;
                }
                case OP_ADDV: case OP_SUBV: case OP_MULV: case OP_DIVV: case OP_IDIVV: case OP_MODV:
                case OP_ANDV: case OP_ORV: case OP_XORV: case OP_SHLV: case OP_SHRV:
                    // Variant arithmetic producing a string is charged by its length.
                    R[i->a] = VariantArith(i->op, R[i->b], R[i->c], fmt);
                    if (R[i->a].tag == VT::Str)
                        E.ChargeWork(R[i->a].StrRef().size());
                    break;
                case OP_NEGI: R[i->a].SetInt(Wrap(0 - quint64(R[i->b].i))); break;
                case OP_NEGF: R[i->a].SetFloat(-R[i->b].d); break;
                case OP_NEGV: R[i->a] = VariantUnary(OP_NEGV, R[i->b]); break;
                case OP_NOTI: R[i->a].SetInt(~R[i->b].i); break;
                case OP_NOTB: R[i->a].SetBool(!R[i->b].b); break;
                case OP_NOTV: R[i->a] = VariantUnary(OP_NOTV, R[i->b]); break;
                case OP_I2F: R[i->a].SetFloat(double(R[i->b].i)); break;
// j selects the result's precision: nonzero rounds it to a Double, zero keeps the extended value
// for the next extended instruction.
#define XRESULT(v)                                                                                                    \
    do {                                                                                                              \
        const long double xv = (v);                                                                                   \
        if (i->j)                                                                                                     \
            R[i->a].SetFloat(double(xv));                                                                             \
        else                                                                                                          \
            R[i->a].SetExt(xv);                                                                                       \
    } while (0)
                case OP_ADDX: XRESULT(R[i->b].X() + R[i->c].X()); break;
                case OP_SUBX: XRESULT(R[i->b].X() - R[i->c].X()); break;
                case OP_MULX: XRESULT(R[i->b].X() * R[i->c].X()); break;
                case OP_DIVX: {
                    long double y = R[i->c].X();
                    if (y == 0)
                        Fault("Division by zero", "EDivByZero");
                    XRESULT(R[i->b].X() / y);
                    break;
                }
                // the compiler folds a zero divisor out of the K forms
                case OP_ADDXK: XRESULT(R[i->b].X() + K[i->c].X()); break;
                case OP_SUBXK: XRESULT(R[i->b].X() - K[i->c].X()); break;
                case OP_MULXK: XRESULT(R[i->b].X() * K[i->c].X()); break;
                case OP_DIVXK: XRESULT(R[i->b].X() / K[i->c].X()); break;
                // The DXK forms widen a Double register to extended before combining it with an
                // extended constant.
                case OP_ADDDXK: XRESULT((long double)R[i->b].d + K[i->c].X()); break;
                case OP_SUBDXK: XRESULT((long double)R[i->b].d - K[i->c].X()); break;
                case OP_MULDXK: XRESULT((long double)R[i->b].d * K[i->c].X()); break;
                case OP_DIVDXK: XRESULT((long double)R[i->b].d / K[i->c].X()); break;
#undef XRESULT
                case OP_NEGX: R[i->a].SetExt(-R[i->b].X()); break;
                case OP_I2X: R[i->a].SetExt((long double)R[i->b].i); break;
                case OP_F2X: R[i->a].SetExt((long double)R[i->b].d); break;
                case OP_X2F: R[i->a].SetFloat(double(R[i->b].X())); break;
                // Rounds through float to give a Single's precision while still held as a double.
                case OP_F2S: R[i->a].SetFloat(double(float(R[i->b].d))); break;
                case OP_XFN:
                    // Sqrt of a Single or a Double is computed in that precision; negative
                    // arguments fault.
                    if (i->c == XF_SQRT_S || i->c == XF_SQRT_D) {
                        const double v = R[i->b].d;
                        if (v < 0)
                            Fault("Invalid floating point operation", "EInvalidOp");
                        R[i->a].SetFloat(i->c == XF_SQRT_S ? double(std::sqrt(float(v))) : std::sqrt(v));
                    } else if (i->c == XF_POWER) {
                        // Power reads its two arguments from consecutive registers b and b + 1.
                        R[i->a].SetExt(ExtPower(R[i->b].X(), R[i->b + 1].X()));
                    } else if (i->c >= XF_ROUNDTO_S)
                        RoundFunction(R[i->a], &R[i->b], i->c);
                    else
                        ExtFunction(R[i->a], R[i->b].X(), i->c);
                    break;
                case OP_EQX: R[i->a].SetBool(R[i->b].X() == R[i->c].X()); break;
                case OP_NEX: R[i->a].SetBool(R[i->b].X() != R[i->c].X()); break;
                case OP_LTX: R[i->a].SetBool(R[i->b].X() < R[i->c].X()); break;
                case OP_LEX: R[i->a].SetBool(R[i->b].X() <= R[i->c].X()); break;
                case OP_GTX: R[i->a].SetBool(R[i->b].X() > R[i->c].X()); break;
                case OP_GEX: R[i->a].SetBool(R[i->b].X() >= R[i->c].X()); break;
                // Currency values are ten-thousandths, so a product carries the scale twice: 1.5 *
                // 2 is 15000 * 20000 / 10000 = 30000. The result stays unrounded in extended
                // precision.
                case OP_MULC: R[i->a].SetExt(R[i->b].X() * R[i->c].X() / 10000.0L); break;
                case OP_DIVC: {
                    const long double y = R[i->c].X();
                    if (y == 0)
                        Fault("Floating point division by zero", "EZeroDivide");
                    // A quotient loses the scale and gets it back: 1.5 / 3 is 15000 / 30000 *
                    // 10000 = 5000, that is 0.5.
                    R[i->a].SetExt(R[i->b].X() / y * 10000.0L);
                    break;
                }
                case OP_XR2C: R[i->a].SetInt(CurrRound(R[i->b].X())); break;
                case OP_ADDC: {
                    qint64 v;
                    // The builtin stores the sum and reports overflow; only an overflowing sum
                    // goes to CurrChecked, with its exact 128-bit value.
                    if (__builtin_add_overflow(R[i->b].i, R[i->c].i, &v))
                        CurrChecked((__int128)R[i->b].i + R[i->c].i);
                    R[i->a].SetInt(v);
                    break;
                }
                case OP_SUBC: {
                    qint64 v;
                    if (__builtin_sub_overflow(R[i->b].i, R[i->c].i, &v))
                        CurrChecked((__int128)R[i->b].i - R[i->c].i);
                    R[i->a].SetInt(v);
                    break;
                }
                case OP_MULCI: {
                    qint64 v;
                    if (__builtin_mul_overflow(R[i->b].i, R[i->c].i, &v))
                        CurrChecked((__int128)R[i->b].i * R[i->c].i);
                    R[i->a].SetInt(v);
                    break;
                }
                // Integers become ten-thousandths in 128 bits before CurrChecked: 5 becomes 50000.
                case OP_I2C: R[i->a].SetInt(CurrChecked((__int128)R[i->b].i * 10000)); break;
                case OP_C2X: R[i->a].SetExt(CurrToExt(R[i->b].i)); break;
                case OP_X2C: R[i->a].SetInt(CurrFromExt(R[i->b].X())); break;
                // 12345 ten-thousandths become 1.2345.
                case OP_C2F: R[i->a].SetFloat(double(R[i->b].i) / 10000.0); break;
                case OP_F2C: R[i->a].SetInt(CurrFromExt(R[i->b].d)); break;
                case OP_CONCAT: {
                    Value& dst = R[i->a];
                    const qint64 length = qint64(R[i->b].StrRef().size()) + R[i->c].StrRef().size();
                    CheckStringLength(length);
                    // Two bytes per UTF-16 character; when appending in place only the added
                    // characters are new memory.
                    CheckMemory(2 * (i->a == i->b ? R[i->c].StrRef().size() : length));
                    // Appending in place needs the destination to be the left operand and its
                    // string unshared (count 1): otherwise another value would see the change.
                    if (i->a == i->b && dst.tag == VT::Str && dst.o && dst.o->rc == 1) {
                        const qint64 added = R[i->c].StrRef().size();
                        static_cast<StrObj*>(dst.o)->s += R[i->c].StrRef();  // appending to an unshared string
                        ChargeMemory(dst.o, 2 * added);
                        E.ChargeWork(added);
                    } else {
                        // Any other case builds a new string, so operands shared with other
                        // variables stay unchanged.
                        dst = Value::Str(R[i->b].StrRef() + R[i->c].StrRef());
                        E.ChargeWork(length);
                    }
                    break;
                }
                case OP_EQI: R[i->a].SetBool(R[i->b].i == R[i->c].i); break;
                case OP_NEI: R[i->a].SetBool(R[i->b].i != R[i->c].i); break;
                case OP_LTI: R[i->a].SetBool(R[i->b].i < R[i->c].i); break;
                case OP_LEI: R[i->a].SetBool(R[i->b].i <= R[i->c].i); break;
                case OP_GTI: R[i->a].SetBool(R[i->b].i > R[i->c].i); break;
                case OP_GEI: R[i->a].SetBool(R[i->b].i >= R[i->c].i); break;
                case OP_EQF: R[i->a].SetBool(R[i->b].d == R[i->c].d); break;
                case OP_NEF: R[i->a].SetBool(R[i->b].d != R[i->c].d); break;
                case OP_LTF: R[i->a].SetBool(R[i->b].d < R[i->c].d); break;
                case OP_LEF: R[i->a].SetBool(R[i->b].d <= R[i->c].d); break;
                case OP_GTF: R[i->a].SetBool(R[i->b].d > R[i->c].d); break;
                case OP_GEF: R[i->a].SetBool(R[i->b].d >= R[i->c].d); break;
                case OP_EQV: case OP_NEV: case OP_LTV: case OP_LEV: case OP_GTV: case OP_GEV: {
                    if (R[i->b].tag == VT::Str)
                        E.ChargeWork(std::min(R[i->b].StrRef().size(), R[i->c].StrRef().size()));
                    // VariantCompare gives -1, 0 or 1 for ordered values; any other result makes
                    // every test but NEV false.
                    int c = VariantCompare(R[i->b], R[i->c], fmt);
                    bool r = false;
                    switch (i->op) {
                    case OP_EQV: r = c == 0; break;
                    case OP_NEV: r = c != 0; break;
                    case OP_LTV: r = c == -1; break;
                    case OP_LEV: r = c == -1 || c == 0; break;
                    case OP_GTV: r = c == 1; break;
                    default: r = c == 1 || c == 0; break;
                    }
                    R[i->a].SetBool(r);
                    break;
                }
                case OP_TOINT: R[i->a] = Value::Int(ToInt(R[i->b])); break;
                case OP_TOFLOAT: R[i->a] = Value::Float(ToFloat(R[i->b])); break;
                case OP_TOSTR: R[i->a] = Value::Str(ToStr(R[i->b], fmt)); break;
                case OP_TOBOOL: R[i->a] = Value::Bool(ToBool(R[i->b])); break;
                case OP_TOCHAR: R[i->a] = Convert(R[i->b], Type::Of(TK::Str), fmt); break;
                // c = 0xFFFF asks for an object of any class; otherwise it indexes the engine's
                // class table.
                case OP_TOOBJ: R[i->a] = ToObject(R[i->b], i->c == 0xFFFF ? nullptr : E.classRefs[i->c], fmt); break;
                case OP_AGET: {
                    ArrObj* arr = R[i->b].AsArr();
                    qint64 ix = ToInt(R[i->c]);
                    // Arrays keep their low bound: with low 1 and 3 items, indexes 1 to 3 map to
                    // items 0 to 2, and 4 or 0 fault; a nil array faults with the same message.
                    if (!arr || ix < arr->low || ix - arr->low >= qint64(arr->items.size()))
                        Fault(QString("Array index %1 out of bounds").arg(ix));
                    R[i->a] = arr->items[size_t(ix - arr->low)];
                    break;
                }
                case OP_SGET: {
                    const QString& s = R[i->b].StrRef();
                    qint64 ix = R[i->c].i;
                    // Strings are indexed from 1; a character is read as a one-character string.
                    if (ix < 1 || ix > s.size())
                        Fault(QString("String index %1 out of bounds").arg(ix));
                    R[i->a] = Value::Str(QString(s[ix - 1]));
                    break;
                }
                case OP_PGET: {
                    // The copy keeps the object alive while GetProp writes into a destination that
                    // may be the same slot.
                    Value obj = R[i->b];
                    GetProp(R[i->a], obj, E.propRefs[i->c], i);
                    break;
                }
                // j marks a var parameter passed on as a var argument.
                case OP_MKREF: MakeRef(R[i->a], R[i->b], i->j); break;
                case OP_MKREFG: MakeRef(R[i->a], G[i->b], 0); break;
                case OP_MKREFU: {
                    int fi = int(frames_.size()) - 1;
                    for (int c = i->c; c > 0; --c)
                        fi = frames_[fi].upFrame;
                    MakeRef(R[i->a], frames_[fi].base[i->b], i->j);
                    break;
                }
                case OP_MKREFE: {
                    ArrObj* arr = R[i->b].AsArr();
                    qint64 ix = ToInt(R[i->c]);
                    if (!arr || ix < arr->low || ix - arr->low >= qint64(arr->items.size()))
                        Fault(QString("Array index %1 out of bounds").arg(ix));
                    // An element reference counts the array, so the element's storage lives as
                    // long as the reference; Target checks the index against the array's size at
                    // each use.
                    Value ref;
                    ref.tag = VT::ERef;
                    ref.o = arr;
                    ref.aux = quint32(ix - arr->low);
                    ref.Retain();
                    R[i->a] = std::move(ref);
                    break;
                }
                case OP_GETREF: {
                    const Value& ref = R[i->b];
                    // Reads through a var parameter's reference; a slot holding no reference is
                    // read as is.
                    if (ref.tag == VT::Ref || ref.tag == VT::ERef)
                        R[i->a] = *ref.Target();
                    else if (ref.tag == VT::SRef)
                        R[i->a] = Value::Str(QString(static_cast<CharRefObj*>(ref.o)->Char()));
                    else
                        R[i->a] = ref;
                    break;
                }
                case OP_SETREF: {
                    const Value& ref = R[i->b];
                    // Writes through the reference to the caller's variable or array element; a
                    // slot holding no reference is overwritten itself.
                    if (ref.tag == VT::Ref || ref.tag == VT::ERef) {
                        *ref.Target() = R[i->a];
                    } else if (ref.tag == VT::SRef) {
                        auto* cr = static_cast<CharRefObj*>(ref.o);
                        QChar& c = cr->Char();
                        const QString& ch = R[i->a].StrRef();
                        // A character can only take a one-character string.
                        if (ch.size() != 1)
                            Fault(QString("String index %1 out of bounds").arg(cr->index + 1));
                        c = ch[0];  // also what another variable sharing these characters now reads
                        E.ChargeWork(1);
                    } else {
                        R[i->b] = R[i->a];
                    }
                    break;
                }
                case OP_MKREFS: {
                    // A := reference to character C of the string variable B refers to; that variable's
                    // characters are made its own first unless they are shared with another variable only
                    // through references taken already (Swap(s[1], s[2]) refers to one string)
                    Value* var = R[i->b].Target();
                    const qint64 ix = R[i->c].i;
                    if (var->tag != VT::Str || ix < 1 || ix > var->StrRef().size())
                        Fault(QString("String index %1 out of bounds").arg(ix));
                    auto* so = static_cast<StrObj*>(var->o);
                    // A pinned string stays shared, so a second reference into the same variable
                    // reaches the characters the first one already refers to.
                    if (so->pins == 0 && so->rc > 1) {
                        *var = Value::Str(so->s);
                        so = static_cast<StrObj*>(var->o);
                        E.ChargeWork(so->s.size());
                    }
                    Value ref;
                    ref.tag = VT::SRef;
                    // The reference object counts and pins the string; ClearFrame releases it when
                    // the routine returns.
                    ref.o = new CharRefObj(so, ix - 1);
                    ref.Retain();
                    R[i->a] = std::move(ref);
                    break;
                }
                case OP_SETG: G[i->b] = R[i->a]; break;
                case OP_SETUP: {
                    int fi = int(frames_.size()) - 1;
                    for (int c = i->c; c > 0; --c)
                        fi = frames_[fi].upFrame;
                    frames_[fi].base[i->b] = R[i->a];
                    break;
                }
                case OP_SETH: WriteHost(R[i->a], E.hostVarRefs[i->b], i); break;
                case OP_ASET: {
                    ArrObj* arr = R[i->b].AsArr();
                    qint64 ix = ToInt(R[i->c]);
                    if (!arr || ix < arr->low || ix - arr->low >= qint64(arr->items.size()))
                        Fault(QString("Array index %1 out of bounds").arg(ix));
                    arr->items[size_t(ix - arr->low)] = R[i->a];
                    break;
                }
                case OP_SSET: {
                    // The string is copied, changed and stored as a new string object, so other
                    // variables sharing the old one keep their characters; the work charged is the
                    // whole length.
                    QString s = R[i->b].StrRef();
                    qint64 ix = R[i->c].i;
                    const QString& ch = R[i->a].StrRef();
                    if (ix < 1 || ix > s.size() || ch.size() != 1)
                        Fault(QString("String index %1 out of bounds").arg(ix));
                    s[ix - 1] = ch[0];
                    R[i->b] = Value::Str(s);
                    E.ChargeWork(s.size());
                    break;
                }
                case OP_PSET: SetProp(R[i->a], R[i->b], E.propRefs[i->c], i); break;
                case OP_SETLEN: {
                    qint64 n = R[i->b].i;
                    // Lengths are limited to 0..2^24 elements; a wrong length faults before any
                    // allocation.
                    if (n < 0 || n > (1 << 24))
                        Fault(QString("Invalid array length %1").arg(n));
                    CheckMemory(n * qint64(sizeof(Value)));
                    ArrObj* src = R[i->a].AsArr();
                    // SetLength always builds a new array: the first min(n, old length) elements
                    // are kept and the rest take the default K[c]. Example: 5 elements grown to 8
                    // keep 5 and add 3 defaults; shrunk to 3 keep 3. References to the old array
                    // still see it.
                    auto* arr = new ArrObj;
                    Value grown = Value::Array(arr);
                    // The charge is 32 bytes plus 16 per element: 100 elements count 1632 bytes.
                    ChargeMemory(arr, 32 + n * qint64(sizeof(Value)));
                    if (src)
                        arr->items.assign(src->items.begin(), src->items.begin() + std::min<qint64>(n, qint64(src->items.size())));
                    arr->items.resize(size_t(n), K[i->c]);
                    R[i->a] = std::move(grown);
                    E.ChargeWork(n);
                    break;
                }
                case OP_COPYARR: {
                    qint64 copied = 0;
                    // A deep copy replaces the register's array; nonzero c rebases the copy to
                    // start at index 0.
                    R[i->a] = CopyArray(R[i->a], copied);
                    if (ArrObj* arr = R[i->a].AsArr(); arr && i->c)
                        arr->low = 0;
                    E.ChargeWork(copied);
                    break;
                }
                case OP_JMP: pc += i->j; break;
                case OP_JMPBACK: STEP(); pc += i->j; break;
                case OP_JT: if (R[i->a].b) pc += i->j; break;
                case OP_JF: if (!R[i->a].b) pc += i->j; break;
                case OP_JEQI: if (R[i->a].i == R[i->b].i) pc += i->j; break;
                case OP_JNEI: if (R[i->a].i != R[i->b].i) pc += i->j; break;
                case OP_JLTI: if (R[i->a].i < R[i->b].i) pc += i->j; break;
                case OP_JLEI: if (R[i->a].i <= R[i->b].i) pc += i->j; break;
                case OP_JGTI: if (R[i->a].i > R[i->b].i) pc += i->j; break;
                case OP_JGEI: if (R[i->a].i >= R[i->b].i) pc += i->j; break;
                case OP_JEQIK: if (R[i->a].i == K[i->b].i) pc += i->j; break;
                case OP_JNEIK: if (R[i->a].i != K[i->b].i) pc += i->j; break;
                case OP_JLTIK: if (R[i->a].i < K[i->b].i) pc += i->j; break;
                case OP_JLEIK: if (R[i->a].i <= K[i->b].i) pc += i->j; break;
                case OP_JGTIK: if (R[i->a].i > K[i->b].i) pc += i->j; break;
                case OP_JGEIK: if (R[i->a].i >= K[i->b].i) pc += i->j; break;
                case OP_JEQF: if (R[i->a].d == R[i->b].d) pc += i->j; break;
                case OP_JNEF: if (R[i->a].d != R[i->b].d) pc += i->j; break;
                case OP_JLTF: if (R[i->a].d < R[i->b].d) pc += i->j; break;
                case OP_JLEF: if (R[i->a].d <= R[i->b].d) pc += i->j; break;
                case OP_JGTF: if (R[i->a].d > R[i->b].d) pc += i->j; break;
                case OP_JGEF: if (R[i->a].d >= R[i->b].d) pc += i->j; break;
                case OP_JEQX: if (R[i->a].X() == R[i->b].X()) pc += i->j; break;
                case OP_JNEX: if (R[i->a].X() != R[i->b].X()) pc += i->j; break;
                case OP_JLTX: if (R[i->a].X() < R[i->b].X()) pc += i->j; break;
                case OP_JLEX: if (R[i->a].X() <= R[i->b].X()) pc += i->j; break;
                case OP_JGTX: if (R[i->a].X() > R[i->b].X()) pc += i->j; break;
                case OP_JGEX: if (R[i->a].X() >= R[i->b].X()) pc += i->j; break;
                // A for loop whose start is above its end is skipped; FORPREPD is the downto form.
                case OP_FORPREP: if (R[i->a].i > R[i->b].i) pc += i->j; break;
                case OP_FORPREPD: if (R[i->a].i < R[i->b].i) pc += i->j; break;
                case OP_FORLOOP: {
                    Value& c = R[i->a];
                    // The counter stops at the end value instead of passing it, so a loop up to
                    // MaxInt64 cannot overflow: for 1 to 3 leaves the counter at 3.
                    if (c.i < R[i->b].i) {
                        ++c.i;
                        STEP();
                        pc += i->j;
                    }
                    break;
                }
                case OP_FORLOOPD: {
                    Value& c = R[i->a];
                    if (c.i > R[i->b].i) {
                        --c.i;
                        STEP();
                        pc += i->j;
                    }
                    break;
                }
                case OP_CALL: {
                    // The callee's frame starts at R + a, where the caller left its arguments in
                    // R[a+1..]; the result comes back in R[a].
                    const Proto* P = E.protos[i->b].get();
                    Value* nb = R + i->a;
                    // Counting the call before pushing means endless recursion hits a checkpoint
                    // as well as the frame limit.
                    STEP();
                    PushFrame(P, nb, pc);
                    R = nb;
                    pc = P->code.data();
                    K = P->k.data();
                    break;
                }
                // Builtins get the engine, their register window and the argument count, and run
                // without a frame of their own.
                case OP_CALLB: Builtins()[i->b].fn(E, R + i->a, i->c); break;
                case OP_CALLM: CallHost(E.methodRefs[i->b], R + i->a, i->c, true, i); STEP(); break;
                case OP_CALLF: CallHost(E.methodRefs[i->b], R + i->a, i->c, false, i); STEP(); break;
                case OP_CALLN: CallLate(R + i->a, K[i->b].StrRef(), i->c, i); STEP(); break;
                case OP_EVSET: {
                    Value obj = R[i->b];
                    BindEvent(i->a, obj, E.eventRefs[i->c], i);
                    break;
                }
                case OP_INSET: {
                    const Value& v = R[i->b];
                    // K[c] holds the set's ranges as pairs of low and high bounds. Example: pairs
                    // 'a'..'z' and '0'..'9' with '5': the first pair fails, the second holds.
                    const auto& ranges = K[i->c].AsArr()->items;
                    bool in = false;
                    for (size_t r = 0; r + 1 < ranges.size() && !in; r += 2) {
                        // Strings are compared directly by their character codes; other values
                        // through VariantCompare, where a result of 2 counts as outside the range.
                        if (v.tag == VT::Str)
                            in = v.StrRef() >= ranges[r].StrRef() && v.StrRef() <= ranges[r + 1].StrRef();
                        else
                            in = VariantCompare(v, ranges[r], fmt) >= 0 && VariantCompare(v, ranges[r], fmt) != 2
                                && (VariantCompare(v, ranges[r + 1], fmt) <= 0);
                    }
                    R[i->a].SetBool(in);
                    break;
                }
                case OP_TRY: case OP_TRYF:
                    // An empty slot is what OP_ENDFIN finds when a finally block is entered by
                    // falling through, so it continues normally.
                    R[i->a].Clear();
                    // The handler records its frame index, the address of its except or finally
                    // block, its slot and whether it is a finally block.
                    handlers_.push_back({int(frames_.size()) - 1, pc + i->j, i->a, i->op == OP_TRYF});
                    break;
                // Reached when a protected block ends normally, so the innermost handler is the
                // one for that block.
                case OP_ENDTRY: handlers_.pop_back(); break;
                case OP_ENDFIN: {
                    // Ends a finally block: a pending exception object is rethrown, a pending
                    // packed jump from Unwind resumes, and an empty slot falls through.
                    Value pending = R[i->a];
                    R[i->a].Clear();
                    if (ObjRef* ex = pending.AsObj()) {
                        std::exception_ptr p = ex->hostException;
                        std::rethrow_exception(p);
                    }
                    if (pending.tag == VT::Int) {
                        const Instr* target = frames_.back().proto->code.data() + (pending.i & 0xFFFFFFFF);
                        Unwind(pc, R, K, int(pending.i >> 32), target);
                    }
                    break;
                }
                case OP_JEXC: {
                    ObjRef* ex = R[i->a].AsObj();
                    const QString& want = K[i->b].StrRef();
                    // A handler for Exception matches every exception; any other class is matched
                    // by the exception's class name, ignoring case.
                    bool match = want.compare("Exception", Qt::CaseInsensitive) == 0
                        || (ex && ex->className.compare(want, Qt::CaseInsensitive) == 0);
                    if (!match)
                        pc += i->j;
                    break;
                }
                case OP_RAISE: {
                    ObjRef* ex = R[i->a].AsObj();
                    if (!ex)
                        Fault("Cannot raise a nil object");
                    // An object that came from a caught exception rethrows its original C++
                    // exception, keeping its type and position.
                    if (ex->hostException)
                        std::rethrow_exception(ex->hostException);
                    int col = 0;
                    int line = LineCol(i, col);
                    EfsScriptError err(ex->message, line, col);
                    err.SetScriptClass(ex->className);
                    // The error is recorded before throwing, so Catch's EfsScriptError clause
                    // keeps this position.
                    E.errorMsg = ex->message;
                    E.errorPos = err.ErrorPos();
                    throw err;
                }
                case OP_RERAISE: {
                    ObjRef* ex = R[i->a].AsObj();
                    // Only an exception object created by Catch can be raised again; a slot
                    // without one faults.
                    std::exception_ptr p = ex ? ex->hostException : nullptr;
                    if (!p)
                        Fault("No exception to raise again");
                    std::rethrow_exception(p);
                }
                // Leaves try blocks for exit, break or continue: b is the handler depth to keep,
                // and pending finally blocks run first.
                case OP_UNWIND: Unwind(pc, R, K, i->b, pc + i->j); break;
                case OP_RET: {
                    // Returning from the entry frame ends Loop and so Run.
                    if (frames_.size() == 1) {
                        frames_.pop_back();
                        return;
                    }
                    ClearFrame(frames_.back());
                    frames_.pop_back();
                    const Frame& back = frames_.back();
                    R = back.base;
                    // Resumes at the return address PushFrame saved in the caller's frame.
                    pc = back.pc;
                    K = back.proto->k.data();
                    break;
                }
                case OP_NOP: break;
                default: Fault("Bad instruction");
                }
            }
        } catch (...) {
            // pc - 1 is the instruction that threw; Catch either points pc, R and K at a handler
            // and the dispatch continues, or rethrows out of Loop.
            Catch(pc, R, K, pc - 1);
        }
    }
}

} // namespace fs
