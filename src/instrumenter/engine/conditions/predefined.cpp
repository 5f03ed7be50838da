/*
 * Holds the compiler's predefined names as constant tables, and builds once per word size the full
 * list that PredefinedSymbols hands out. That list is the shared names, then either the 64-bit or
 * the 32-bit CPU names, then the names of the valued macros, so each valued macro also tests as
 * defined. PredefinedValue reads values from the same table and skips 64-bit-only entries on
 * 32-bit. ModeSymbols maps a mode word to its extra names.
 */
#include "instrumenter/engine/conditions/predefined.h"

namespace kes {

namespace {

// As `fpc -va` lists them for a program without a mode directive.
constexpr std::string_view kBoth[] = {
    "CONSOLE", "ENDIAN_LITTLE", "FPC", "FPC_DYNARRAYCOPY_FIXED", "FPC_HAS_CEXTENDED",
    "FPC_HAS_CONSTREF", "FPC_HAS_CPSTRING", "FPC_HAS_FEATURE_ANSISTRINGS",
    "FPC_HAS_FEATURE_CLASSES", "FPC_HAS_FEATURE_COMMANDARGS", "FPC_HAS_FEATURE_CONSOLEIO",
    "FPC_HAS_FEATURE_DYNARRAYS", "FPC_HAS_FEATURE_DYNLIBS", "FPC_HAS_FEATURE_EXCEPTIONS",
    "FPC_HAS_FEATURE_EXITCODE", "FPC_HAS_FEATURE_FILEIO", "FPC_HAS_FEATURE_HEAP",
    "FPC_HAS_FEATURE_INITFINAL", "FPC_HAS_FEATURE_OBJECTIVEC1", "FPC_HAS_FEATURE_OBJECTS",
    "FPC_HAS_FEATURE_PROCESSES", "FPC_HAS_FEATURE_RANDOM", "FPC_HAS_FEATURE_RESOURCES",
    "FPC_HAS_FEATURE_RTTI", "FPC_HAS_FEATURE_SOFTFPU", "FPC_HAS_FEATURE_STACKCHECK",
    "FPC_HAS_FEATURE_SUPPORT", "FPC_HAS_FEATURE_TEXTIO", "FPC_HAS_FEATURE_THREADING",
    "FPC_HAS_FEATURE_UNICODESTRINGS", "FPC_HAS_FEATURE_VARIANTS", "FPC_HAS_FEATURE_WIDESTRINGS",
    "FPC_HAS_INTERNAL_ABS_INT64", "FPC_HAS_INTERNAL_ABS_LONG", "FPC_HAS_INTERNAL_BSF",
    "FPC_HAS_INTERNAL_BSR", "FPC_HAS_INTERNAL_ROX", "FPC_HAS_INTERNAL_SAR", "FPC_HAS_MEMBAR",
    "FPC_HAS_OPERATOR_ENUMERATOR", "FPC_HAS_RESSTRINITS", "FPC_HAS_TYPE_DOUBLE",
    "FPC_HAS_TYPE_EXTENDED", "FPC_HAS_TYPE_SINGLE", "FPC_HAS_UNICODESTRING",
    "FPC_HAS_WINLIKERESOURCES", "FPC_LINK_STATIC", "FPC_LITTLE_ENDIAN", "FPC_RTTI_PACKSET1",
    "FPC_SETBASE_USED", "FPC_STATICRIPFIXED", "FPC_VARIANTCOPY_FIXED",
    "FPC_WIDESTRING_EQUAL_UNICODESTRING", "HASUNIX", "INTERNAL_BACKTRACE", "LINUX", "REGCALL",
    "STR_CONCAT_PROCS", "UNIX", "VER3", "VER3_2", "VER3_2_2",
};

// CPU and ABI names that only the 64-bit list gets; the 32-bit list takes kI386 in their place.
constexpr std::string_view kX86_64[] = {
    "CPU64", "CPUAMD64", "CPUATHLON64", "CPUINT64", "CPUX64", "CPUX86_64", "CPUX86_HAS_CMOV",
    "CPUX86_HAS_SSE2", "CPUX86_HAS_SSEUNIT", "FPC_ABI_DEFAULT",
    "FPC_HAS_INDIRECT_ENTRY_INFORMATION", "FPC_HAS_RIP_RELATIVE", "FPUSSE64",
};

// The i386 compiler here is a cross compiler, and says so.
constexpr std::string_view kI386[] = {
    "CPU32", "CPU386", "CPU86", "CPU87", "CPUI386", "CPUINT32", "CPUPENTIUM", "CPUX86",
    "FPC_ABI_LINUX386_SYSV", "FPC_CPUCROSSCOMPILING", "FPC_CROSSCOMPILING", "FPUX87",
};

// One predefined macro with a value. only64 keeps it out of both the 32-bit list and the 32-bit
// lookup, as for FPC_STACKALIGNMENT.
struct Value {
    std::string_view name;
    std::int64_t value;
    bool only64;
};

constexpr Value kValues[] = {
    {"FPC_VERSION", 3, false},  {"FPC_RELEASE", 2, false},         {"FPC_PATCH", 2, false},
    {"FPC_FULLVERSION", 30202, false}, {"FPC_STACKALIGNMENT", 16, true},
};

// The order here is the definition order the header promises: shared names, then CPU names, then
// macro names. The 32-bit list therefore ends with four macro names and the 64-bit list with five.
std::vector<std::string_view> Build(bool is64Bit) {
    std::vector<std::string_view> out(std::begin(kBoth), std::end(kBoth));
    if (is64Bit) out.insert(out.end(), std::begin(kX86_64), std::end(kX86_64));
    else out.insert(out.end(), std::begin(kI386), std::end(kI386));
    // A macro with a value counts as defined for {$IFDEF} too.
    for (const Value& v : kValues)
        if (is64Bit || !v.only64) out.push_back(v.name);
    return out;
}

}  // namespace

// Function-local statics build both lists on the first call. The string_views refer to string
// literals, so the returned references stay valid for the whole program.
const std::vector<std::string_view>& PredefinedSymbols(bool is64Bit) {
    static const std::vector<std::string_view> s64 = Build(true);
    static const std::vector<std::string_view> s32 = Build(false);
    return is64Bit ? s64 : s32;
}

// Linear scan of kValues. value is written only on a match, so on false the caller's variable
// keeps what it held. A 64-bit-only name asked for on 32-bit returns false, like an unknown name.
bool PredefinedValue(bool is64Bit, std::string_view name, std::int64_t& value) {
    for (const Value& v : kValues) {
        if (v.name != name || (v.only64 && !is64Bit)) continue;
        value = v.value;
        return true;
    }
    return false;
}

// The comparison is exact and case-sensitive, so the caller must pass the word upper-cased. FPC
// and any other word give an empty list; DELPHIUNICODE is the only mode that adds three names.
std::vector<std::string_view> ModeSymbols(std::string_view mode) {
    if (mode == "OBJFPC") return {"FPC_OBJFPC"};
    if (mode == "DELPHI") return {"FPC_DELPHI"};
    if (mode == "DELPHIUNICODE") return {"FPC_DELPHI", "FPC_UNICODESTRINGS", "UNICODE"};
    if (mode == "TP") return {"FPC_TP"};
    if (mode == "MACPAS") return {"FPC_MACPAS"};
    if (mode == "ISO") return {"FPC_ISO"};
    if (mode == "EXTENDEDPASCAL") return {"FPC_EXTENDEDPASCAL"};
    return {};
}

}  // namespace kes
