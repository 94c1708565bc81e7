#pragma once
// Compiled form: register instructions over a frame of values. A, B, C name frame slots unless an opcode's
// comment says otherwise; K is a constant of the routine; j a relative jump. Typed opcodes (suffix I, F, S)
// are chosen by the compiler from the static types and read the inline fields without tag checks; V opcodes
// dispatch on the run-time tags (Variant).

#include "host/script/Types.h"

namespace fs {

enum Op : quint16 {
    // ORDER: the first group writes slot A as its only effect (the compiler may retarget A).
    OP_MOVE, OP_LOADK,           // A := B; A := K[B]
    OP_GETG, OP_GETUP, OP_GETH,  // A := global B; A := slot B of the routine C levels up; A := host var B
    OP_ADDI, OP_SUBI, OP_MULI, OP_DIVI, OP_MODI, OP_ANDI, OP_ORI, OP_XORI, OP_SHLI, OP_SHRI,
    OP_ADDIK, OP_SUBIK, OP_MULIK,  // A := B op K[C]
    OP_ADDF, OP_SUBF, OP_MULF, OP_DIVF,
    OP_ADDV, OP_SUBV, OP_MULV, OP_DIVV, OP_IDIVV, OP_MODV, OP_ANDV, OP_ORV, OP_XORV, OP_SHLV, OP_SHRV,
    OP_NEGI, OP_NEGF, OP_NEGV, OP_NOTI, OP_NOTB, OP_NOTV, OP_I2F,
    // extended precision (80-bit values in registers, Value::X): arithmetic, conversions, compares;
    // F2S rounds a double to single precision; XFN: function C (XFn) of B
    // X, XK: the operands in extended precision; DXK: B a double; j != 0: the result rounded to a double
    OP_ADDX, OP_SUBX, OP_MULX, OP_DIVX, OP_ADDXK, OP_SUBXK, OP_MULXK, OP_DIVXK, OP_ADDDXK, OP_SUBDXK, OP_MULDXK, OP_DIVDXK,
    OP_NEGX, OP_I2X, OP_F2X, OP_X2F, OP_F2S, OP_XFN,
    OP_EQX, OP_NEX, OP_LTX, OP_LEX, OP_GTX, OP_GEX,
    // Currency: variables hold Integers counting ten-thousandths, expressions compute in ten-thousandths in
    // extended precision (MULC, DIVC: A := B * C / 10000, B / C * 10000), rounded to a whole number (ties
    // to even) where the value is stored (XR2C). Conversions from an Integer (I2C), to and from an
    // extended float in units (C2X, X2C) and a double (C2F, F2C).
    // ADDC, SUBC, MULCI: exact sums and differences of Currency and products with an Integer C, in whole
    // ten-thousandths (the error past Currency's range).
    OP_MULC, OP_DIVC, OP_XR2C, OP_I2C, OP_C2X, OP_X2C, OP_C2F, OP_F2C, OP_ADDC, OP_SUBC, OP_MULCI,
    OP_CONCAT,
    OP_EQI, OP_NEI, OP_LTI, OP_LEI, OP_GTI, OP_GEI,
    OP_EQF, OP_NEF, OP_LTF, OP_LEF, OP_GTF, OP_GEF,
    OP_EQV, OP_NEV, OP_LTV, OP_LEV, OP_GTV, OP_GEV,
    OP_TOINT, OP_TOFLOAT, OP_TOSTR, OP_TOBOOL, OP_TOCHAR, OP_TOOBJ,  // A := B converted; TOOBJ: class K[C]
    OP_AGET, OP_SGET, OP_PGET,  // A := B[C]; A := string B[C]; A := property C of object B
    // references for var parameters: A := reference to slot B; to global B; to slot B of the routine C
    // levels up (j != 0 for MKREF and MKREFU: a var parameter passed on, its reference copied); to element C
    // of the array in B. GETREF: A := the variable B refers to (B itself when it
    // holds no reference: a host variable passed by value and result)
    OP_MKREF, OP_MKREFG, OP_MKREFU, OP_MKREFE, OP_GETREF,
    OP_LASTPURE = OP_GETREF,
    // the rest
    OP_SETG, OP_SETUP, OP_SETH,  // global B := A; slot B C levels up := A; host var B := A
    OP_ASET, OP_SSET, OP_PSET,   // B[C] := A; string B[C] := A; property C of B := A
    OP_SETREF,                   // the variable B refers to := A
    OP_MKREFS,                   // A := reference to character C of the string variable B refers to
    OP_SETLEN,                   // array A resized to B elements, new ones K[C]
    OP_COPYARR,                  // A := deep copy of the array in A (C != 0: indexed from 0)
    OP_JMP, OP_JMPBACK, OP_JT, OP_JF,
    OP_JEQI, OP_JNEI, OP_JLTI, OP_JLEI, OP_JGTI, OP_JGEI,        // jump if A op B
    OP_JEQIK, OP_JNEIK, OP_JLTIK, OP_JLEIK, OP_JGTIK, OP_JGEIK,  // jump if A op K[B]
    OP_JEQF, OP_JNEF, OP_JLTF, OP_JLEF, OP_JGTF, OP_JGEF,
    OP_JEQX, OP_JNEX, OP_JLTX, OP_JLEX, OP_JGTX, OP_JGEX,
    OP_FORPREP, OP_FORLOOP, OP_FORPREPD, OP_FORLOOPD,  // counter A, limit B
    OP_CALL, OP_CALLB, OP_CALLM, OP_CALLF,  // routine/builtin/method/function B; result A, arguments A+1.., C of them
    OP_CALLN,  // late-bound method K[B] of the Variant object in A+1, arguments A+2.., C of them
    OP_EVSET,  // event C of object B := script routine A (0xFFFF: none)
    OP_INSET,  // A := B is in the constant set K[C]
    OP_TRY, OP_TRYF, OP_ENDTRY, OP_ENDFIN,  // handler slot A, handler code at j
    OP_JEXC,   // jump unless the exception in A is of class K[B]
    OP_RAISE, OP_RERAISE, OP_UNWIND,  // UNWIND: leave handlers down to depth B, then jump j
    OP_RET, OP_NOP
};

// ROUND and TRUNC answer an Integer. The rounding functions read the value in B (a Single or Double as a
// double, an Extended as Value::X) and the digits in B+1, and answer in the value's precision.
enum XFn : quint16 {
    XF_INT, XF_FRAC, XF_ABS, XF_ROUND, XF_TRUNC,
    XF_LN, XF_EXP, XF_SIN, XF_COS, XF_ARCTAN, XF_SQRT,
    XF_SQRT_S, XF_SQRT_D,  // of a Single or Double (in B as a double), in its precision
    XF_ROUNDTO_S, XF_ROUNDTO_D, XF_ROUNDTO_X, XF_SIMPLEROUNDTO_S, XF_SIMPLEROUNDTO_D, XF_SIMPLEROUNDTO_X,
    XF_POWER  // Extended B to the Extended B+1
};

struct Instr {
    quint16 op;
    quint16 a;
    quint16 b;
    quint16 c;
    qint32 j;
};

struct Proto {
    QString name;
    int level = 0;     // 0 main block, 1 top-level routine, 2 nested in one, ...
    int nparams = 0;   // slots 1..nparams; slot 0 is Result
    int nslots = 1;
    std::vector<Value> init;  // initial value of every local slot (Result and locals; params are overwritten)
    std::vector<Instr> code;
    std::vector<int> lines;   // source position of each instruction: line << 12 | column
    std::vector<Value> k;
    std::vector<ParamInfo> params;
    Type result;
    bool isFunction = false;
    bool defined = false;
    MethodInfo sig;           // the signature as a method, for calls from the host and events
};

} // namespace fs
